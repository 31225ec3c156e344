# ALINHAMENTO_FORCE_KERNEL names a lane kernel by the name the program gives
# it, which a build for a test or a benchmark then runs whatever the
# processor. An unknown name would leave the program on the search by pass
# without a word: it is refused here. The names are read from the table of
# kernels itself, so that they are written once.
if(ALINHAMENTO_FORCE_KERNEL)
  set(kernel_table ${PROJECT_SOURCE_DIR}/src/alignment/lanes/search_lanes_kernel.cpp)
  file(STRINGS ${kernel_table} kernel_rows REGEX "^ +\\{HWY_[A-Z0-9_]+, +\"[^\"]+\"")
  set(kernel_names)
  foreach(row IN LISTS kernel_rows)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" name "${row}")
    list(APPEND kernel_names "${name}")
  endforeach()
  if(NOT kernel_names)
    message(FATAL_ERROR "No kernel names found in ${kernel_table}")
  endif()
  if(NOT ALINHAMENTO_FORCE_KERNEL IN_LIST kernel_names)
    list(JOIN kernel_names ", " known)
    message(FATAL_ERROR "ALINHAMENTO_FORCE_KERNEL is \"${ALINHAMENTO_FORCE_KERNEL}\", which names no lane kernel; "
                        "the kernels are ${known}")
  endif()
endif()
