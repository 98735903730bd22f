# The options every target of the tree is built with, held on two INTERFACE targets
# rather than set for the whole directory, so that imported targets and other
# projects never get them:
#
# - teskar::warnings: the warnings, and with TESKAR_WARNINGS_AS_ERRORS (the ci and
#   ci-windows presets) every warning an error;
# - teskar::instrumentation: the sanitizers (TESKAR_SANITIZE, TESKAR_THREAD_SANITIZE)
#   or the fuzz tree's coverage, sanitizers and debugging information (TESKAR_FUZZ);
# - teskar::processor: the instruction set the code may use beyond the compiler's
#   default.
#
# teskar_target_options(target) links all three to a target of the tree.

option(TESKAR_WARNINGS_AS_ERRORS "Treat every compiler warning as an error" OFF)
option(TESKAR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TESKAR_THREAD_SANITIZE "Build with ThreadSanitizer" OFF)
option(TESKAR_FUZZ "Build only the library layers and the fuzz targets (needs clang)" OFF)

add_library(teskar_warnings INTERFACE)
add_library(teskar::warnings ALIAS teskar_warnings)
target_compile_options(teskar_warnings INTERFACE
  "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wno-unused-parameter>")
if(TESKAR_WARNINGS_AS_ERRORS)
  target_compile_options(teskar_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
endif()

add_library(teskar_instrumentation INTERFACE)
add_library(teskar::instrumentation ALIAS teskar_instrumentation)
if(TESKAR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz tree needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # The library is instrumented for coverage; each fuzz target adds libFuzzer's
  # entry point itself (fuzz/CMakeLists.txt).
  set(TESKAR_FUZZ_SANITIZERS address,undefined)
  target_compile_options(teskar_instrumentation INTERFACE -g -O1 -fno-omit-frame-pointer
    -fsanitize=${TESKAR_FUZZ_SANITIZERS} -fno-sanitize-recover=undefined
    -fsanitize=fuzzer-no-link)
  target_link_options(teskar_instrumentation INTERFACE -fsanitize=${TESKAR_FUZZ_SANITIZERS})
elseif(TESKAR_SANITIZE)
  target_compile_options(teskar_instrumentation INTERFACE -fsanitize=address,undefined
    -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(teskar_instrumentation INTERFACE -fsanitize=address,undefined)
elseif(TESKAR_THREAD_SANITIZE)
  target_compile_options(teskar_instrumentation INTERFACE -fsanitize=thread)
  target_link_options(teskar_instrumentation INTERFACE -fsanitize=thread)
endif()

# 32-bit x86 compilers plan for the oldest processors by default: x87 arithmetic and
# no vector instructions. Every processor that runs a supported Windows has SSE2, so
# the 32-bit Windows build uses it for floating point and vector code, as x86-64
# always does (the stack is realigned where the system's 4-byte alignment is short).
add_library(teskar_processor INTERFACE)
add_library(teskar::processor ALIAS teskar_processor)
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(teskar_processor INTERFACE -msse2 -mfpmath=sse)
endif()

function(teskar_target_options)
  foreach(target ${ARGV})
    target_link_libraries(${target} PRIVATE teskar::warnings teskar::instrumentation
                                            teskar::processor)
  endforeach()
endfunction()
