set(TEST_LIBS nyraqlist)
