# The teskdb tests run the real teskdb on installations the sample generator writes,
# and the real TESKAR where diff's forecast is held against an import; the value
# rules and the fatal path are also tested in-process on teskdb's own parts. Archives are
# damaged with the archive tests' independent builder. Without teskdb (CLI11 or
# nlohmann/json missing) the area is left out.
set(AREA_LAYER import)
if(NOT TARGET teskdb)
  set(AREA_SKIP ON)
else()
  set(AREA_EXTRA_LIBS teskdb_logic)
  list(APPEND AREA_SOURCES ${PROJECT_SOURCE_DIR}/tests/run/sample_installation.cc
                           ${PROJECT_SOURCE_DIR}/tests/run/installed_table.cc
                           ${PROJECT_SOURCE_DIR}/tests/archive/archive_builder.cc)
  list(APPEND AREA_DEPENDS teskdb make_sample)
  list(APPEND AREA_DEFINITIONS "TESKDB_BINARY=\"$<TARGET_FILE:teskdb>\""
                               "TESKAR_PROJECT_VERSION=\"${PROJECT_VERSION}\""
                               "MAKE_SAMPLE_BINARY=\"$<TARGET_FILE:make_sample>\""
                               "TESKDB_COMPLETION_DIR=\"${PROJECT_SOURCE_DIR}/teskdb/completion\"")
endif()
