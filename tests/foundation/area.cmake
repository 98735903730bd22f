# The lists report misuse through FatalError from inside the common library: name the
# library ahead of the recorded message forms so the linker meets the need first.
set(AREA_EXTRA_LIBS teskcommon testreport)
