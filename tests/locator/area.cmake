set(AREA_LAYER import)
# The locator reports through FatalError from inside the library: name the library
# ahead of the recorded message forms so the linker meets the need first.
set(AREA_EXTRA_LIBS import testreport)
