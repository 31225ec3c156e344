# The WebAssembly build's end-to-end tests: the console suite under Node.js,
# the same bytes as the Linux build, and the web page in headless Chromium.
set(node_environment "ALINHAMENTO_EXE=$<TARGET_FILE:alinhamento>;ALINHAMENTO_EMULATOR=${emulator_command}")
add_test(NAME e2e_node COMMAND ${python} ${CMAKE_CURRENT_SOURCE_DIR}/test_node.py)
set_tests_properties(e2e_node PROPERTIES ENVIRONMENT "${node_environment}" TIMEOUT 300)

# The Linux build to compare with is the release preset's of the same sources.
set(ALINHAMENTO_LINUX_PROGRAM ${PROJECT_SOURCE_DIR}/build/release/alinhamento CACHE FILEPATH
    "The Linux build whose output the WebAssembly build's is compared with")
if(EXISTS ${ALINHAMENTO_LINUX_PROGRAM})
  add_test(NAME e2e_node_same_as_linux COMMAND ${python} ${CMAKE_CURRENT_SOURCE_DIR}/test_node.py SameAsTheLinuxBuild)
  set_tests_properties(e2e_node_same_as_linux PROPERTIES
    ENVIRONMENT "${node_environment};ALINHAMENTO_LINUX_EXE=${ALINHAMENTO_LINUX_PROGRAM}" TIMEOUT 300)
else()
  add_skipped_test(e2e_node_same_as_linux
                   "no Linux build at ${ALINHAMENTO_LINUX_PROGRAM} (the release preset makes it)")
endif()

# selenium is Debian's python3-selenium, which serves Debian's own Python.
set(selenium_python)
foreach(candidate IN ITEMS ${python} /usr/bin/python3)
  execute_process(COMMAND ${candidate} -c "import selenium" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(selenium_python ${candidate})
    break()
  endif()
endforeach()
find_program(CHROMIUM_EXECUTABLE chromium)
find_program(CHROMEDRIVER_EXECUTABLE chromedriver)
if(NOT selenium_python)
  add_skipped_test(e2e_page "no Python here has selenium (Debian package python3-selenium)")
elseif(NOT CHROMIUM_EXECUTABLE OR NOT CHROMEDRIVER_EXECUTABLE)
  add_skipped_test(e2e_page "chromium or chromedriver is missing (Debian packages chromium, chromium-driver)")
else()
  # The screenshots stay in the build tree. The cases that compare the page's
  # output with the Linux build's skip where there is none.
  set(page_environment "ALINHAMENTO_PAGE=${PROJECT_BINARY_DIR}/alinhamento.html;ALINHAMENTO_ARTEFACTS=${CMAKE_CURRENT_BINARY_DIR};ALINHAMENTO_CHROMIUM=${CHROMIUM_EXECUTABLE};ALINHAMENTO_CHROMEDRIVER=${CHROMEDRIVER_EXECUTABLE}")
  if(EXISTS ${ALINHAMENTO_LINUX_PROGRAM})
    list(APPEND page_environment "ALINHAMENTO_LINUX_EXE=${ALINHAMENTO_LINUX_PROGRAM}")
  endif()
  add_test(NAME e2e_page COMMAND ${selenium_python} ${CMAKE_CURRENT_SOURCE_DIR}/test_page.py)
  set_tests_properties(e2e_page PROPERTIES ENVIRONMENT "${page_environment}" TIMEOUT 300)
endif()
