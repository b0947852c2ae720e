# The Debian package (./build.sh package: cpack -G DEB in the build folder). Installs under
# /usr: programs in bin/, the loader library in lib/<arch>/kelvor840gpx/ (the programs'
# own, found through their RUNPATH), its header in include/, desktop entries, the job files'
# MIME type, icons, AppStream metainfo, manual pages, the copyright file and the changelog in
# share/, the udev rule in lib/udev/rules.d/. The maintainer scripts reload udev, when it
# runs, so that the rule applies to a programmer that is already plugged in. The package
# stage runs lintian on the result (scripts/check-package.sh).

set(CPACK_PACKAGE_NAME kelvor840gpx)
set(CPACK_PACKAGE_VENDOR "Kelvor")
set(CPACK_PACKAGE_CONTACT "Kelvor840GPX maintainers <kelvor840gpx@kelvor.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PC software of the Kelvor840GPX flash MCU programmer")
# Lines of the extended description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "The programmer application in its English and Chinese editions runs up to
four programmers side by side; the command line runs the same logic from
scripts. The package also holds the firmware upgrade tool, the KelvorLDR
loader library and a simulated programmer for training and tests.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the libraries the programs link (dpkg-shlibdeps); the loader library
# is the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
# Qt's X11 and offscreen platform plugins come with libqt6gui6, which shlibdeps finds. udev
# applies the rule where it runs; a system without it (a container) needs none, and asking
# for it would pull in and upgrade the system's service manager there. The line database
# needs Qt SQL's PostgreSQL driver, a plug-in loaded only when a station has one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "udev")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/postinst ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# Manual pages and the changelog, compressed as Debian keeps them; the copyright file.
set(KELVOR_MAN_PAGES ${PROJECT_SOURCE_DIR}/cli/kelvor840gpx-cli.1
    ${PROJECT_SOURCE_DIR}/resources/man/Kelvor840GPX_En.1
    ${PROJECT_SOURCE_DIR}/resources/man/Kelvor840GPX_FwUpV3.1
    ${PROJECT_SOURCE_DIR}/resources/man/kelvor840gpx-sim.1)
set(KELVOR_COMPRESSED)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/package-files)
foreach(source ${KELVOR_MAN_PAGES} ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
    get_filename_component(name ${source} NAME)
    set(compressed ${PROJECT_BINARY_DIR}/package-files/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND gzip -9nc ${source} > ${compressed}
                       DEPENDS ${source} VERBATIM)
    list(APPEND KELVOR_COMPRESSED ${compressed})
endforeach()
add_custom_target(kelvor_package_files ALL DEPENDS ${KELVOR_COMPRESSED})
foreach(page ${KELVOR_MAN_PAGES})
    get_filename_component(name ${page} NAME)
    install(FILES ${PROJECT_BINARY_DIR}/package-files/${name}.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# The Chinese editions share the English ones' pages.
foreach(pair "Kelvor840GPX.1.gz:Kelvor840GPX_En.1.gz" "kelvor840gpx-cli-zh.1.gz:kelvor840gpx-cli.1.gz")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 link)
    list(GET pair 1 target)
    file(CREATE_LINK ${target} ${PROJECT_BINARY_DIR}/package-files/${link} SYMBOLIC)
    install(FILES ${PROJECT_BINARY_DIR}/package-files/${link} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/package-files/changelog.gz ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvor840gpx)
install(FILES ${PROJECT_SOURCE_DIR}/resources/mime/kelvor840gpx.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

include(CPack)
