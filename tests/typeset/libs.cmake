set(TEST_LIBS nyratypeset nyralink)
