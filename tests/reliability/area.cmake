set(AREA_LAYER import)
# The reliability tests run the real TESKAR on installations written by the real
# sample generator. In the fault tree (TESKAR_FAULT_INJECTION) the sweep makes each
# file operation of a run fail in turn; elsewhere it skips itself.
list(APPEND AREA_DEPENDS make_sample)
list(APPEND AREA_DEFINITIONS "MAKE_SAMPLE_BINARY=\"$<TARGET_FILE:make_sample>\"")
# Found faults rebuild archives by hand after an unpacking (tests/support/unpack.h).
set(AREA_EXTRA_LIBS testunpack)
# The planted-names table also runs the real teskdb.
if(TARGET teskdb)
  list(APPEND AREA_DEPENDS teskdb)
  list(APPEND AREA_DEFINITIONS "TESKDB_BINARY=\"$<TARGET_FILE:teskdb>\"")
endif()
