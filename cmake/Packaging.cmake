# The Debian package (./build.sh package: cpack -G DEB in the build folder). Installs under
# /usr: programs in bin/, the loader library in lib/ (the programs find it through their
# RUNPATH $ORIGIN/../lib as well as in the system's own library path), its header in
# include/, desktop entries, icons and AppStream metainfo in share/, the udev rule in
# lib/udev/rules.d/. The maintainer scripts reload udev so that the rule applies to a
# programmer that is already plugged in.

set(CPACK_PACKAGE_NAME kelvor840gpx)
set(CPACK_PACKAGE_VENDOR "Kelvor")
set(CPACK_PACKAGE_CONTACT "Kelvor840GPX maintainers <kelvor840gpx@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PC software of the Kelvor840GPX flash MCU programmer")
set(CPACK_PACKAGE_DESCRIPTION "The programmer application (English and Chinese editions), \
the firmware upgrade tool, the KelvorLDR loader library and a simulated programmer for training.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the libraries the programs link (dpkg-shlibdeps); the loader library
# is the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
# Qt's X11 and offscreen platform plugins come with libqt6gui6, which shlibdeps finds; udev
# applies the rule; the line database needs Qt SQL's PostgreSQL driver, a plug-in loaded only
# when a station has one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/postinst ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
