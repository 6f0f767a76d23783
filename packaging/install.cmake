# Installation: the server, its plug-in folders and the bundled SoftSeal
# provider in one folder (the server finds plug-ins beside its own
# executable), the tools on the PATH with their bash completion, the guides,
# the manual pages, the service's configuration and a systemd unit.
#
#   cmake --install build                      # to /usr/local
#   cmake --install build --prefix /opt/kxoes  # elsewhere
#   (cd build && cpack -G DEB)                 # a Debian package, under /usr

include(GNUInstallDirs)

set(KX_INSTALL_SERVER_DIR "lib/kxoes-server" CACHE STRING
    "Folder, under the prefix, of the server and its plug-ins")
set(KX_INSTALL_SYSTEMD_DIR "lib/systemd/system" CACHE STRING
    "Folder, under the prefix, of the systemd unit")

# An installed server finds its prefix, and so its configuration folder,
# from its own folder (support/config_file.h).
target_compile_definitions(kxoes_core PRIVATE KX_INSTALL_SERVER_DIR="${KX_INSTALL_SERVER_DIR}")

install(TARGETS KxOESServer RUNTIME DESTINATION ${KX_INSTALL_SERVER_DIR})
# A 64-bit server's 32-bit plug-in host goes beside it, where it is looked
# for (plugins/host_choice.h).
if(KX_HOST32_PATH)
  install(PROGRAMS ${KX_HOST32_PATH} DESTINATION ${KX_INSTALL_SERVER_DIR})
  if(NOT WIN32)
    # The i386 libraries the 32-bit host runs on (jsoncpp brings the C and
    # C++ runtimes), which the package's computed dependencies, all of the
    # 64-bit architecture, do not name.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjsoncpp25:i386")
  endif()
endif()
install(DIRECTORY DESTINATION ${KX_INSTALL_SERVER_DIR}/plugins/seal)
install(DIRECTORY DESTINATION ${KX_INSTALL_SERVER_DIR}/plugins/sealV4)
if(TARGET softseal)
  install(TARGETS softseal LIBRARY DESTINATION ${KX_INSTALL_SERVER_DIR}/plugins/sealV4/softseal)
  install(FILES $<TARGET_FILE_DIR:softseal>/plugin.ini
          DESTINATION ${KX_INSTALL_SERVER_DIR}/plugins/sealV4/softseal)
endif()

# Each tool with its bash completion, which bash-completion loads on first use.
foreach(tool kxoes kxoes-mkseal)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${CMAKE_SOURCE_DIR}/tools/completion/${tool}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/docs/user-guide.md ${CMAKE_SOURCE_DIR}/docs/protocol.md
              ${CMAKE_SOURCE_DIR}/docs/softseal.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The examples protocol.md quotes.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/examples DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(${CMAKE_CURRENT_LIST_DIR}/manpages.cmake)

# The service's KxOESServer.conf goes where an installed server looks for it
# (support/config_file.h): /etc/kxoes-server/ under the prefix /usr, else
# PREFIX/etc/kxoes-server/.  Chosen at install time, when the prefix is
# final; a file already there is the operator's and is kept.
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr/?$\")
    set(kx_conf_dir /etc/kxoes-server)
  else()
    set(kx_conf_dir \"\${CMAKE_INSTALL_PREFIX}/etc/kxoes-server\")
  endif()
  if(NOT EXISTS \"\$ENV{DESTDIR}\${kx_conf_dir}/KxOESServer.conf\")
    file(INSTALL \"${CMAKE_CURRENT_LIST_DIR}/KxOESServer.conf\"
         DESTINATION \"\${kx_conf_dir}\")
  endif()
")

# The unit names the installed paths, which are known only at install time
# ("cmake --install --prefix" may change them), so it is written then.
set(KX_SERVICE_FILE ${CMAKE_BINARY_DIR}/packaging/kxoes-server.service)
install(CODE "
  set(KX_SERVER_PATH \"\${CMAKE_INSTALL_PREFIX}/${KX_INSTALL_SERVER_DIR}/KxOESServer\")
  set(KX_DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/kxoes-server.service.in\"
                 \"${KX_SERVICE_FILE}\" @ONLY)
")
install(FILES ${KX_SERVICE_FILE} DESTINATION ${KX_INSTALL_SYSTEMD_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
