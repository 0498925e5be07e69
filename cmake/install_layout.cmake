# What `cmake --install` puts in place, and so what the Debian package holds (debian/rules):
# the program as "korvane-dps-meter", kvtool in the program's own libexec folder, where no
# other command can clash with it, the desktop entry, icons, AppStream metadata, the man page and
# the resource data folder, which ships no game data.
include(GNUInstallDirs)

install(PROGRAMS $<TARGET_FILE:korvane_dps_meter> DESTINATION ${CMAKE_INSTALL_BINDIR}
  RENAME korvane-dps-meter)
install(TARGETS kvtool RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/korvane-dps-meter)
install(FILES ${PROJECT_SOURCE_DIR}/data/korvane-dps-meter.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/data/com.korvane.dps-meter.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/korvane-dps-meter.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The program finds this folder as "../share/korvane-dps-meter" from its own; "i18n/skills",
# empty, is what marks a resource data folder.
set(KV_INSTALLED_RESOURCES ${CMAKE_INSTALL_DATADIR}/korvane-dps-meter)
install(FILES ${PROJECT_SOURCE_DIR}/data/resource-data/README DESTINATION ${KV_INSTALLED_RESOURCES})
install(DIRECTORY DESTINATION ${KV_INSTALLED_RESOURCES}/i18n/skills)
