# What `cmake --install` puts in place besides the executable: the desktop
# entry and the icons in the hicolor theme, both under the application's
# identifier, so that menus, the dock and notifications show Norla.
# An install into a folder the user owns (--prefix ~/.local) updates itself.
include(GNUInstallDirs)

set(NORLA_APP_ID app.norla.desktop)

configure_file(${PROJECT_SOURCE_DIR}/config/app.norla.desktop.desktop.in
               ${PROJECT_BINARY_DIR}/generated/${NORLA_APP_ID}.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/generated/${NORLA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${NORLA_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/icons/128x128@2x.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128@2/apps
        RENAME ${NORLA_APP_ID}.png)

# The scalable icon, for any size the theme does not hold as a picture.
install(FILES ${PROJECT_SOURCE_DIR}/icons/src/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${NORLA_APP_ID}.svg)
# What software centres show of the application.
install(FILES ${PROJECT_SOURCE_DIR}/config/${NORLA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
