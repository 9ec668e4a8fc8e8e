set(TEST_LIBS nyraplotcore)
