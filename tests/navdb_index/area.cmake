set(AREA_LAYER navdb)
# The reference builder is a library of its own, which the benchmarks link too.
list(FILTER AREA_SOURCES EXCLUDE REGEX "/index_reference\\.cc$")
set(AREA_EXTRA_LIBS indexreference)
