# teskdb's two header-only libraries, CLI11 (Debian libcli11-dev) and nlohmann/json
# (nlohmann-json3-dev), as the targets CLI11::CLI11 and nlohmann_json::nlohmann_json.
# Neither target is defined when its library is missing; teskdb is then not built.
#
# The native build finds them through their CMake packages. The cross build cannot:
# their packages name the build machine's include folder, which a Windows compiler
# must never see. It is the one place that reaches them another way: it looks the two
# folders up on the build machine and gives the cross compiler links to those two
# folders alone, below the build tree, as targets of the same names.

if(NOT CMAKE_CROSSCOMPILING)
  find_package(CLI11 CONFIG QUIET)
  find_package(nlohmann_json CONFIG QUIET)
  return()
endif()

find_path(TESKDB_CLI11_INCLUDE_DIR CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH)
find_path(TESKDB_JSON_INCLUDE_DIR nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH)
set(TESKDB_HEADERS ${PROJECT_BINARY_DIR}/teskdb-headers)
if(TESKDB_CLI11_INCLUDE_DIR)
  file(MAKE_DIRECTORY ${TESKDB_HEADERS}/cli11)
  file(CREATE_LINK ${TESKDB_CLI11_INCLUDE_DIR}/CLI ${TESKDB_HEADERS}/cli11/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${TESKDB_HEADERS}/cli11)
endif()
if(TESKDB_JSON_INCLUDE_DIR)
  file(MAKE_DIRECTORY ${TESKDB_HEADERS}/json)
  file(CREATE_LINK ${TESKDB_JSON_INCLUDE_DIR}/nlohmann ${TESKDB_HEADERS}/json/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${TESKDB_HEADERS}/json)
endif()
