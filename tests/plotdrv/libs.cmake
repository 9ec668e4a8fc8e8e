set(TEST_LIBS plotcore)
