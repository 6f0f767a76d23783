# Manual pages of the server and the tools, made at build time from their
# --help with help2man.

# help2man runs each program: not in a cross build.
if(CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(KX_HELP2MAN help2man)
if(NOT KX_HELP2MAN)
  message(STATUS "help2man not found (scripts/install-deps.sh installs it): no manual pages")
  return()
endif()

set(KX_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(KX_MAN_PAGES)
# target, section, one-line description
foreach(page "KxOESServer|8|electronic-seal library server (XML-RPC over HTTP)"
             "kxoes|1|command-line client of KxOESServer"
             "kxoes-mkseal|1|create and unlock seals in a SoftSeal seal store")
  string(REPLACE "|" ";" fields "${page}")
  list(GET fields 0 target)
  list(GET fields 1 section)
  list(GET fields 2 description)
  if(NOT TARGET ${target})
    continue()
  endif()
  set(output ${KX_MAN_DIR}/${target}.${section})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KX_MAN_DIR}
    COMMAND ${KX_HELP2MAN} --no-info --section=${section}
            --version-string=${PROJECT_VERSION} --name=${description}
            --output=${output} $<TARGET_FILE:${target}>
    DEPENDS ${target}
    COMMENT "Manual page ${target}(${section})"
    VERBATIM)
  list(APPEND KX_MAN_PAGES ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(manpages ALL DEPENDS ${KX_MAN_PAGES})
