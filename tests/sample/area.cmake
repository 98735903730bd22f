set(AREA_LAYER navdb)
# The sample tests run the real generator and read what it wrote; they use the
# generator's own layouts (samplegen) as the description of what it should write.
set(AREA_EXTRA_LIBS samplegen)
list(APPEND AREA_DEPENDS make_sample)
list(APPEND AREA_DEFINITIONS "MAKE_SAMPLE_BINARY=\"$<TARGET_FILE:make_sample>\"")
