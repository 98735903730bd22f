# CPack: a Debian package from a native tree, a zip from the Windows tree; the
# Windows tree also builds an MSI installer with wixl (the `msi` target). All take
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

# The MSI installer, from the files `cmake --install --strip` puts in place (those of
# the zip) and cmake/teskar.wxs. wixl comes with Debian's wixl package; the package
# carries teskdb.exe, so the target is there when teskdb is built.
if(WIN32 AND TARGET teskdb)
  find_program(TESKAR_WIXL wixl)
  if(TESKAR_WIXL)
    set(TESKAR_MSI_FILES ${CMAKE_BINARY_DIR}/msi-files)
    set(TESKAR_MSI ${CPACK_OUTPUT_FILE_PREFIX}/teskar-${PROJECT_VERSION}-win32.msi)
    # wixl takes the files' paths relative to the folder it runs in.
    file(RELATIVE_PATH TESKAR_MSI_ICON ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/dialog/teskwin.ico)
    add_custom_target(msi
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${TESKAR_MSI_FILES}
      COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${TESKAR_MSI_FILES} --strip
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CPACK_OUTPUT_FILE_PREFIX}
      COMMAND ${TESKAR_WIXL} -a x86 -D Version=${PROJECT_VERSION} -D Files=msi-files
              -D Icon=${TESKAR_MSI_ICON} -o ${TESKAR_MSI} ${CMAKE_SOURCE_DIR}/cmake/teskar.wxs
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      COMMENT "Building ${TESKAR_MSI}"
      VERBATIM)
    add_dependencies(msi TESKAR teskwin teskdb)
  endif()
endif()
