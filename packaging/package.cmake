# The Debian package: "cpack -G DEB" in the build folder makes
# kxoes-server_VERSION_ARCH.deb of everything "cmake --install" installs,
# under /usr, with the service's configuration in /etc/kxoes-server/.

set(CPACK_PACKAGE_NAME kxoes-server)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KxOES")
set(CPACK_PACKAGE_CONTACT "KxOES maintainers <kxoes@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Electronic-seal library server (XML-RPC), its client and the SoftSeal provider")
set(CPACK_GENERATOR DEB)
# The install rules run with the final prefix (they write it into the unit
# and choose /etc by it) and DESTDIR pointing into the package.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/deb/conffiles
    ${CMAKE_CURRENT_LIST_DIR}/deb/postinst
    ${CMAKE_CURRENT_LIST_DIR}/deb/prerm
    ${CMAKE_CURRENT_LIST_DIR}/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
