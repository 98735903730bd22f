set(AREA_LAYER foundation)
# The lists report misuse through FatalError from inside the library: name the
# library ahead of the recorded message forms so the linker meets the need first.
set(AREA_EXTRA_LIBS foundation testreport)
