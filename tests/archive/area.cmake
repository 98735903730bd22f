set(AREA_LAYER archive)
# Archives are rebuilt by hand after an unpacking (tests/support/unpack.h).
set(AREA_EXTRA_LIBS testunpack)
