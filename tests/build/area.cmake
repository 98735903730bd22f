# The build as a CMake user meets it: trees configured with the tests off or without
# GoogleTest, and the tree's CMake files themselves. No library layer. The runs
# configure the tree again with the same cmake and generator, in temporary folders.
set(AREA_LAYER "")
set(AREA_DEFINITIONS "TESKAR_CMAKE=\"${CMAKE_COMMAND}\""
                     "TESKAR_CMAKE_GENERATOR=\"${CMAKE_GENERATOR}\"")
