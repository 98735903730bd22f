set(AREA_LAYER import)
# The run tests drive the real TESKAR on installations written by the sample generator.
set(AREA_DEFINITIONS MAKE_SAMPLE_BINARY="$<TARGET_FILE:make_sample>")
set(AREA_DEPENDS make_sample)
