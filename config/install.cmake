# What `cmake --install` puts beside the program, and the Debian package that CPack makes of the same
# files (`cpack --config CPackConfig.cmake` in the build directory). Included by config/CMakeLists.txt,
# which names the program.
include(GNUInstallDirs)

set(PELLORA_HOMEPAGE "https://pellora.app")
# No licence has been granted for this tree.
set(PELLORA_LICENSE "LicenseRef-proprietary")
set(PELLORA_MAINTAINER "The Pellora developers <maintainers@pellora.app>")

set(generated ${CMAKE_CURRENT_BINARY_DIR}/install)
configure_file(pellora.desktop.in ${generated}/${PELLORA_IDENTIFIER}.desktop @ONLY)
configure_file(pellora-autostart.desktop.in ${generated}/autostart/${PELLORA_IDENTIFIER}.desktop @ONLY)
configure_file(pellora.metainfo.xml.in ${generated}/${PELLORA_IDENTIFIER}.metainfo.xml @ONLY)
configure_file(pellora.1.in ${generated}/pellora.1 @ONLY)
configure_file(changelog.in ${generated}/changelog @ONLY)

# Compressed as Debian keeps them: the most, and without a time stamp.
add_custom_command(
  OUTPUT ${generated}/pellora.1.gz ${generated}/changelog.gz
  COMMAND gzip -9nkf ${generated}/pellora.1 ${generated}/changelog
  DEPENDS ${generated}/pellora.1 ${generated}/changelog
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(pellora_install_files ALL DEPENDS ${generated}/pellora.1.gz ${generated}/changelog.gz)

install(FILES ${generated}/${PELLORA_IDENTIFIER}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${generated}/${PELLORA_IDENTIFIER}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${generated}/pellora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES copyright ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${icon_source} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${PELLORA_IDENTIFIER}.svg)
foreach(pixels IN LISTS icon_sizes)
  install(FILES ${icon_dir}/${pixels}x${pixels}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${pixels}x${pixels}/apps
          RENAME ${PELLORA_IDENTIFIER}.png)
endforeach()

# The entry that starts the program at login goes where desktops look for it: /etc/xdg/autostart for
# the prefix /usr, <prefix>/etc/xdg/autostart otherwise (as GNUInstallDirs places the configuration).
# Decided when installing, since CPack installs the same tree into /usr.
install(CODE "
  set(autostart_dir \"\${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart\")
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(autostart_dir /etc/xdg/autostart)
  endif()
  file(INSTALL \"${generated}/autostart/${PELLORA_IDENTIFIER}.desktop\" DESTINATION \"\${autostart_dir}\")
")

# The Debian package: the installed tree under /usr, its dependencies read from the shared libraries
# the program links by dpkg-shlibdeps, and the autostart entry a configuration file the user may edit.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PELLORA_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The prefix is /usr while installing, so the autostart entry lands in /etc.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PELLORA_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "sticky notes on the desktop
Every note is a small borderless window holding a paper-coloured card: type
into it, give it one of four colours, pin it above other windows or let it
rest below them, put it away, mark it done, or set a reminder that raises a
desktop notification. Notes follow the user onto every workspace and come
back at login.")
file(WRITE ${generated}/conffiles "/etc/xdg/autostart/${PELLORA_IDENTIFIER}.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${generated}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
