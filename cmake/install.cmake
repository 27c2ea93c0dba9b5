# `cmake --install build --prefix PREFIX` puts the launcher where a desktop
# finds it: the program in bin/, its menu entry and its icon at every size.
include(GNUInstallDirs)
install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/com.quorvane.launcher.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
