# CPack: a Debian package from a native tree, a zip from the Windows tree. Both take
# their version from the project; `bash scripts/release` builds them.
set(CPACK_PACKAGE_NAME teskar)
set(CPACK_PACKAGE_VENDOR "TESKAR developers")
set(CPACK_PACKAGE_CONTACT "TESKAR developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Import, check and author a flight simulator's navigation database")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CHECKSUM SHA256)
# The packages carry the programs without their debugging information.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME teskar-${PROJECT_VERSION}-win32)
  # The programs at the zip's top level, as users unpack it into their installation.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TESKAR developers")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "TESKAR folds a .DEX export into the navigation database of a simulator\n installation; teskdb lists, dumps, verifies and authors its tables.")
  # The package depends on what the programs link and nothing else.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
