# Run by cpack after it has made its packages. cpack gives the three members of
# a .deb the modes its files had, which follow the builder's umask; the .deb is
# made again here of the same members, in the same order, with ar's
# deterministic header (mode 0644, owner and group 0, time 0), so that it does
# not depend on who built it.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(members ${package}.members)
  file(REMOVE_RECURSE ${members})
  file(MAKE_DIRECTORY ${members})
  execute_process(COMMAND ${CPACK_ALINHAMENTO_AR} t ${package} OUTPUT_VARIABLE names COMMAND_ERROR_IS_FATAL ANY)
  string(STRIP "${names}" names)
  string(REPLACE "\n" ";" names "${names}")
  execute_process(COMMAND ${CPACK_ALINHAMENTO_AR} x ${package} WORKING_DIRECTORY ${members} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${package})
  # D: the deterministic header; S: no symbol table, which only objects need.
  execute_process(COMMAND ${CPACK_ALINHAMENTO_AR} rcSD ${package} ${names} WORKING_DIRECTORY ${members}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${members})
endforeach()
