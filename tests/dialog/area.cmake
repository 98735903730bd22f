# The dialog logic brings its own message operations and run hooks, so the recorded
# forms of the test support stay out.
set(AREA_EXTRA_LIBS dialog_logic)
set(AREA_NO_REPORT_STUB ON)
if(NOT EXISTS ${CMAKE_SOURCE_DIR}/import/import_run.cc)
  # The common library does not carry the import run yet; pending_import_run.cc stands
  # in for it until then.
  set(AREA_DEFINITIONS DIALOG_TESTS_PENDING_IMPORT_RUN)
endif()
