# The plot records need the base layer only, as the driver programs do.
set(TEST_LIBS nyrabase)
