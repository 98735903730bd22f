set(AREA_LAYER import)
# The dialog logic's own reporter and ends of a run are what is tested. The runs
# work on sample installations, and the Wine session keeps its screenshots in the
# build folder.
set(AREA_EXTRA_LIBS dialog_logic)
set(AREA_DEFINITIONS "DIALOG_GUI_ARTIFACTS=\"${PROJECT_BINARY_DIR}/gui-artifacts\""
                     "DIALOG_GUI_SESSION=\"${CMAKE_CURRENT_LIST_DIR}/gui_session.sh\""
                     "TESKAR_GENERATED_DIR=\"${TESKAR_GENERATED_DIR}\"")
if(TARGET make_sample)
  list(APPEND AREA_DEFINITIONS "DIALOG_SAMPLE_BINARY=\"$<TARGET_FILE:make_sample>\"")
  set(AREA_DEPENDS make_sample)
endif()
