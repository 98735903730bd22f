# What `cmake --install` puts in place. Native trees install the two native programs
# with their manual pages and documents in the usual folders below the prefix; the
# Windows tree installs the three programs, README.txt and LICENSE.txt in one folder,
# the layout of its zip.
if(WIN32)
  install(TARGETS TESKAR teskwin DESTINATION .)
  if(TARGET teskdb)
    install(TARGETS teskdb DESTINATION .)
  endif()
  # Windows readers expect CRLF line ends; the texts are copied as they are otherwise.
  foreach(pair "README.md;README.txt" "LICENSE;LICENSE.txt")
    list(GET pair 0 from)
    list(GET pair 1 to)
    file(READ ${CMAKE_SOURCE_DIR}/${from} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${CMAKE_BINARY_DIR}/package/${to} "${text}")
    install(FILES ${CMAKE_BINARY_DIR}/package/${to} DESTINATION .)
  endforeach()
else()
  include(GNUInstallDirs)
  install(TARGETS TESKAR DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(TESKAR_MAN_PAGES ${CMAKE_SOURCE_DIR}/docs/man/TESKAR.1 ${CMAKE_SOURCE_DIR}/docs/man/teskwin.1)
  if(TARGET teskdb)
    install(TARGETS teskdb DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND TESKAR_MAN_PAGES ${CMAKE_SOURCE_DIR}/docs/man/teskdb.1)
    # Shell completion, where bash-completion and zsh look for it.
    install(FILES ${CMAKE_SOURCE_DIR}/teskdb/completion/teskdb.bash
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME teskdb)
    install(FILES ${CMAKE_SOURCE_DIR}/teskdb/completion/_teskdb
            DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  endif()
  install(FILES ${TESKAR_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  file(GLOB TESKAR_DOCS ${CMAKE_SOURCE_DIR}/docs/*.md)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE ${TESKAR_DOCS}
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# Installing and packaging need the installed programs only, not the whole tree (the
# tests and benchmarks): scripts/release builds those programs first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
