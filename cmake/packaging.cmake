# Installation and packages, included at the end of CMakeLists.txt.
#
# `cmake --install` puts quill4, quill4-book and the book where the engine
# looks for it: bin/ and share/quill4/ (with QUILL_DEBIAN_LAYOUT, as Debian
# lays out games: games/ and share/games/quill4/), the folders of
# cmake/project.mk, which the build also passes to the engine; the engine
# finds the book relative to its own folder, so the tree works wherever it is
# put. Linux
# installs also get a manual page for each program and the engine list file
# that xboard reads from its plugin folder. On Windows everything goes into
# one folder. `cpack` then makes a Debian package (quill4_VERSION_ARCH.deb)
# or, from the MinGW build, a zip.

option(QUILL_DEBIAN_LAYOUT "Install in games/ and share/games/quill4/ (Debian's layout of games)" OFF)
if(WIN32)
  set(quill_bin_dir .)
  set(quill_data_dir .)
elseif(QUILL_DEBIAN_LAYOUT)
  set(quill_bin_dir ${quill_DEBIAN_BIN_DIR})
  set(quill_data_dir ${quill_DEBIAN_DATA_DIR})
else()
  set(quill_bin_dir ${quill_BIN_DIR})
  set(quill_data_dir ${quill_DATA_DIR})
endif()

install(TARGETS quill4 quill4-book RUNTIME DESTINATION ${quill_bin_dir})
install(FILES ${CMAKE_SOURCE_DIR}/quill2015.cb DESTINATION ${quill_data_dir})

if(WIN32)
  # Named so that a double click opens them in a text editor.
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  if(QUILL_DEBIAN_LAYOUT)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/quill4)
    # The reason for the static executables, which lintian would otherwise
    # question.
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/quill4.lintian-overrides
            DESTINATION share/lintian/overrides RENAME quill4)
  else()
    install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION share/doc/quill4)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/quill4)
  # xboard adds the engines listed here to its engine list when it starts.
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/quill4.eng DESTINATION share/games/plugins/xboard)
  # Manual pages with the project's version in their title line, compressed
  # as Debian ships them where gzip is at hand.
  find_program(QUILL_GZIP gzip)
  set(quill_man_pages)
  foreach(page quill4.6 quill4-book.6)
    set(versioned ${CMAKE_BINARY_DIR}/man-pages/${page})
    configure_file(${CMAKE_SOURCE_DIR}/packaging/${page} ${versioned} @ONLY)
    if(QUILL_GZIP)
      set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
      add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E copy ${versioned} ${CMAKE_BINARY_DIR}/man/${page}
        COMMAND ${QUILL_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/${page}
        DEPENDS ${versioned}
        VERBATIM)
      list(APPEND quill_man_pages ${compressed})
    else()
      list(APPEND quill_man_pages ${versioned})
    endif()
  endforeach()
  add_custom_target(quill-man-pages ALL DEPENDS ${quill_man_pages})
  # The package's history, compressed as Debian ships it; its newest entry is
  # this version's.
  if(QUILL_DEBIAN_LAYOUT)
    file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog quill_changelog_top LIMIT_COUNT 1)
    if(NOT quill_changelog_top MATCHES "^quill4 \\(${PROJECT_VERSION}\\) ")
      message(FATAL_ERROR "packaging/changelog has no entry for ${PROJECT_VERSION} at its top")
    endif()
  endif()
  if(QUILL_DEBIAN_LAYOUT AND QUILL_GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/doc/changelog
      COMMAND ${QUILL_GZIP} -9nf ${CMAKE_BINARY_DIR}/doc/changelog
      DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
      VERBATIM)
    add_custom_target(quill-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
    install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION share/doc/quill4)
  endif()
  install(FILES ${quill_man_pages} DESTINATION share/man/man6)
endif()

set(CPACK_PACKAGE_NAME quill4)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pell Quarro")
set(CPACK_PACKAGE_CONTACT "Pell Quarro")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chess engine for UCI and xboard interfaces")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
# The packages' executables without their symbol tables (a third of their
# size); `cmake --install` keeps them for the debugger.
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quill4-${PROJECT_VERSION}-windows-x86-64)
  # The zip holds one folder of that name.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # The target's architecture, not the build machine's (cross builds).
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(arm|ARM)")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  endif()
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xboard | scid | pychess, polyglot")
  string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quill is a chess engine: a program that a chess interface (xboard, scid,"
    "pychess and others) starts and drives through the UCI or the xboard"
    "protocol. It comes with an opening book and a tool that writes books,"
    "plays Fischer random chess and plays weaker on request (800 to 2500 Elo).")
  # Static executables: no libraries to depend on.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()
include(CPack)
