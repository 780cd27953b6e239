# What `cmake --install` puts where, and the packages CPack makes of it:
# a zip of the Windows build, and a tarball and a .deb of the Linux build.
include(GNUInstallDirs)

if(WIN32)
  # The zip holds the program, cmd.exe's jump beside it and the texts for
  # Windows users side by side.
  install(TARGETS zv RUNTIME DESTINATION .)
  install(FILES shell/zvcd.cmd LICENSE DESTINATION .)
  install(FILES shell/README-windows.md DESTINATION . RENAME README.md)
elseif(ZV_DEBIAN_LAYOUT)
  # The .deb: Debian's copyright and changelog files, its manual page
  # compressed as Debian compresses them (no name or time in the header).
  install(TARGETS zv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES README.md cmake/deb/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/deb/changelog.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/deb
                     COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/cmake/deb/changelog
                             > ${CMAKE_CURRENT_BINARY_DIR}/deb/changelog.gz
                     DEPENDS cmake/deb/changelog VERBATIM)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/zv.1.gz
                     COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/zv.1 > ${CMAKE_CURRENT_BINARY_DIR}/zv.1.gz
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/zv.1 VERBATIM)
  add_custom_target(debfiles ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/deb/changelog.gz
                    ${CMAKE_CURRENT_BINARY_DIR}/zv.1.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/deb/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zv.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(TARGETS zv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(NOT WIN32)
  # Where each shell looks for the completion of a command.
  install(FILES completion/zv.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME zv)
  # Debian's zsh searches vendor-completions under /usr, not site-functions;
  # other prefixes keep the folder zsh itself names. Decided when installing,
  # where the prefix may be given.
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(zv_zsh_dir zsh/vendor-completions)
    else()
      set(zv_zsh_dir zsh/site-functions)
    endif()
    file(INSTALL \"${CMAKE_CURRENT_SOURCE_DIR}/completion/_zv\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/\${zv_zsh_dir}\")
  ")
  install(FILES completion/zv.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endif()

set(CPACK_PACKAGE_NAME zv)
set(CPACK_PACKAGE_VENDOR "the zv authors")
set(CPACK_PACKAGE_CONTACT "the zv authors <zv-authors@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${ZV_DESCRIPTION}")
# Lines of at most 80 characters, as a .deb's description wants them.
set(CPACK_PACKAGE_DESCRIPTION [=[
zv keeps a developer's git checkouts in one folder, the space: it clones
projects into it, groups them with tags, lists them, opens them in an editor
it remembers and tidies the folder. It takes the shell into a project by part
of its name (bash, zsh, fish, PowerShell, cmd), shows the status of every
repository, fetches and pulls them all at once, runs a program in each, and
removes a project only when no work of it would be lost.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "zv-${PROJECT_VERSION}-windows-x86_64")
  # Its files at the top: unpacked into a folder, that folder is the one
  # to put on PATH, as its README says.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  set(CPACK_PACKAGE_FILE_NAME "zv-${PROJECT_VERSION}-linux-x86_64")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS git)
endif()
include(CPack)
