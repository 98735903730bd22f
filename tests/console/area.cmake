set(AREA_LAYER import)
# The console tests check the console's own reporter, its ends of a run and its
# argument handling, so they build those sources (all of console/ but the entry
# point). The run's end-to-end cases switch on once the import run is built.
file(GLOB CONSOLE_PARTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/console/*.cc)
list(FILTER CONSOLE_PARTS EXCLUDE REGEX "/main\\.cc$")
list(APPEND AREA_SOURCES ${CONSOLE_PARTS})
if(EXISTS ${PROJECT_SOURCE_DIR}/import/import_run.cc)
  list(APPEND AREA_DEFINITIONS TESKAR_IMPORT_RUN_BUILT)
endif()
