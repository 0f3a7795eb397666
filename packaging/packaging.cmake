# Two Debian packages made by `cpack` from a build tree (scripts/package):
#   kassora             the terminal: /usr/bin/kassora, its private App library,
#                       desktop entry, icon and AppStream metainfo
#   kassora-backoffice  the reference back office
# Included at the end of the top-level CMakeLists.txt, after every install rule.

# Each package's copyright, changelog and manual page, as Debian wants them
# (compressed with gzip -9n: no name, no time stamp, so the bytes repeat).
function(kassora_package_docs component package)
  set(out ${CMAKE_BINARY_DIR}/packaging/${package})
  file(MAKE_DIRECTORY ${out})
  set(name ${package})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${out}/changelog.Debian @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${package}.1 ${out}/${package}.1 @ONLY)
  foreach(file changelog.Debian ${package}.1)
    execute_process(COMMAND gzip -9nf ${out}/${file} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${out}/${file} failed")
    endif()
  endforeach()
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${out}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  install(FILES ${out}/${package}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  # Shipped by the business, not through Debian's archive: no ITP bug to close.
  file(WRITE ${out}/${package}.overrides "${package}: initial-upload-closes-no-bugs\n")
  install(FILES ${out}/${package}.overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    RENAME ${package} COMPONENT ${component})
endfunction()

set(CPACK_COMPONENTS_ALL backoffice)
kassora_package_docs(backoffice kassora-backoffice)
if(KASSORA_BUILD_APP)
  set(kassora_id app.kassora.Kassora)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/${kassora_id}.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT kassora)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/${kassora_id}.svg
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps COMPONENT kassora)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/${kassora_id}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo COMPONENT kassora)
  kassora_package_docs(kassora kassora)
  list(PREPEND CPACK_COMPONENTS_ALL kassora)
endif()

# cpack packs what is built (scripts/package builds first) instead of
# building every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kassora)
set(CPACK_PACKAGE_VENDOR Kassora)
set(CPACK_PACKAGE_CONTACT "Kassora <support@kassora.app>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Libraries linked in come from dpkg-shlibdeps; what Qt loads at run time
# (QML modules, plug-ins, fonts, libcrypto for reading the secret store) is listed by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${KASSORA_INSTALL_PRIVATE_LIBDIR})

set(CPACK_DEBIAN_KASSORA_PACKAGE_NAME kassora)
set(CPACK_COMPONENT_KASSORA_DESCRIPTION
  "Point of sale for shops and restaurants
Kassora is a desktop point-of-sale terminal for small businesses that run a
shop, a restaurant, or both. Staff sign in against the business's back-office
server (an HTTPS JSON API). Retail staff sell by the piece or loose, check out
with customers and payment methods, print 80 mm receipts on CUPS printers and
keep working offline; restaurant staff share live carts per table across
terminals and send kitchen tickets to network printers.")
string(JOIN ", " CPACK_DEBIAN_KASSORA_PACKAGE_DEPENDS
  libqt6sql6-sqlite qt6-qpa-plugins libssl3
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
  qml6-module-qt5compat-graphicaleffects
  fonts-material-design-icons-iconfont fonts-urw-base35 fonts-noto-core fonts-noto-color-emoji)
# A secret store keeps the sign-in across launches; Wayland without XWayland.
set(CPACK_DEBIAN_KASSORA_PACKAGE_RECOMMENDS "gnome-keyring, qt6-wayland")
set(CPACK_DEBIAN_KASSORA_PACKAGE_SUGGESTS "cups, kassora-backoffice")

set(CPACK_DEBIAN_BACKOFFICE_PACKAGE_NAME kassora-backoffice)
set(CPACK_DEBIAN_BACKOFFICE_PACKAGE_SECTION net)
set(CPACK_COMPONENT_BACKOFFICE_DESCRIPTION
  "Reference back office for Kassora terminals
A small HTTP(S) JSON server on SQLite that serves the API the Kassora
terminals use, with optional demo data (a general store and a restaurant).
It listens on loopback unless told otherwise.")
set(CPACK_DEBIAN_BACKOFFICE_PACKAGE_DEPENDS libqt6sql6-sqlite)

include(CPack)
