set(TEST_LIBS nyratypeset nyracore)
