set(TEST_LIBS nyraworksheet nyratypeset nyralink)
