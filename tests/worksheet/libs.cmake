set(TEST_LIBS nyraworksheet nyratypeset nyracore)
