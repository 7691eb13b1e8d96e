# GoogleTest from the source tree that Debian's googletest package installs.
set(NOXTA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${NOXTA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# Small programs that tests start as children: one executable per file.
# They may start the runtime, or use the segment and its channels (link/)
# as the client's side of a slot, so they link the runtime's library too.
file(GLOB NOXTA_TEST_APPS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/apps/*.cpp)
set(NOXTA_TEST_APP_TARGETS "")
# A program whose name ends in the other platform's suffix is not built;
# one with this platform's suffix is named without it.
list(FILTER NOXTA_TEST_APPS EXCLUDE REGEX "_${NOXTA_OTHER_PLATFORM}\\.cpp$")
foreach(f ${NOXTA_TEST_APPS})
  get_filename_component(app ${f} NAME_WE)
  string(REGEX REPLACE "_${NOXTA_PLATFORM}$" "" app ${app})
  add_executable(${app} ${f})
  target_link_libraries(${app} PRIVATE noxta_runtime noxta_common)
  list(APPEND NOXTA_TEST_APP_TARGETS ${app})
endforeach()

# The tests' own helpers are included as "tests/...": a link to tests/ in
# the stage, so that the suites see no other folder of the source tree.
file(MAKE_DIRECTORY ${NOXTA_STAGE}/tests)
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/tests ${NOXTA_STAGE}/tests/tests SYMBOLIC)

# One test executable per folder of tests/, linked to the libraries it tests;
# a suite sees the private headers of the folder of its name. The tests named
# after SERIAL (gtest names) change what every process of the machine sees,
# under Wine every process of the prefix; ctest runs each of them alone.
function(noxta_test_suite folder)
  cmake_parse_arguments(PARSE_ARGV 1 suite "" "" "SERIAL")
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  set(kept "")
  foreach(f ${srcs})
    get_filename_component(name ${f} NAME)
    if(NOT name MATCHES "_${NOXTA_OTHER_PLATFORM}\\.cpp$")
      list(APPEND kept ${f})
    endif()
  endforeach()
  if(NOT kept)
    return()
  endif()
  add_executable(test_${folder} ${kept})
  target_link_libraries(test_${folder} PRIVATE ${suite_UNPARSED_ARGUMENTS} GTest::gtest_main)
  target_include_directories(test_${folder} PRIVATE ${NOXTA_STAGE}/tests ${NOXTA_STAGE}/private/${folder})
  target_compile_definitions(test_${folder} PRIVATE
    NOXTA_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    NOXTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    NOXTA_EXE_SUFFIX="${CMAKE_EXECUTABLE_SUFFIX}")
  if(NOXTA_TEST_APP_TARGETS)
    add_dependencies(test_${folder} ${NOXTA_TEST_APP_TARGETS})
  endif()
  # The suites that run the wrapper executable need it built.
  if(folder STREQUAL "e2e" OR folder STREQUAL "wrapper" OR folder STREQUAL "client" OR folder STREQUAL "slotctl")
    add_dependencies(test_${folder} wrapper sample_task)
  endif()
  if(folder STREQUAL "slotctl")
    add_dependencies(test_${folder} slotctl)
  endif()
  set(discovery TEST_PREFIX "${folder}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  # Tests named Slow honour the system's fixed waits (the 35 s lock wait,
  # the 5 s retries) or move gigabytes: labelled "slow" and started before
  # the others, so that the others run beside them.
  gtest_discover_tests(test_${folder} ${discovery} TEST_FILTER "*Slow*"
    PROPERTIES TIMEOUT 900 COST 1000 LABELS slow)
  set(others "-*Slow*")
  if(suite_SERIAL)
    string(REPLACE ";" ":" serial "${suite_SERIAL}")
    gtest_discover_tests(test_${folder} ${discovery} TEST_FILTER "${serial}"
      PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
    set(others "${others}:${serial}")
  endif()
  gtest_discover_tests(test_${folder} ${discovery} TEST_FILTER "${others}" PROPERTIES TIMEOUT 900)
endfunction()

# Without timings of an earlier run ctest starts the tests of equal cost in
# this order: the whole-program runs, with their waits, come first.
# The tests that set "CaptureMessages" run alone (see the diagnostics suite).
noxta_test_suite(e2e         noxta_client noxta_wrapper
  SERIAL WrapperDebugMessages.AnUnterminatedMessageIsTakenAndTheJobRunsOn)
noxta_test_suite(common      noxta_common)
noxta_test_suite(regex       noxta_regex)
noxta_test_suite(records     noxta_records)
noxta_test_suite(zip         noxta_zip)
# The debug-message capture is switched on by the user's "CaptureMessages"
# registry value: while it is set, every process that starts diagnostics
# listens on the system-wide "DBWIN_BUFFER" as well, and takes, or hands back
# until they are dropped, the messages of the program under test.
noxta_test_suite(diagnostics noxta_diagnostics
  SERIAL FaultReport.TheFiftyMostRecentDebugMessagesOldestFirst)
noxta_test_suite(link        noxta_link)
noxta_test_suite(runtime     noxta_runtime)
noxta_test_suite(job         noxta_job)
noxta_test_suite(wrapper     noxta_wrapper)
noxta_test_suite(client      noxta_client)
noxta_test_suite(slotctl     noxta_slotctl)

# slotctl.exe in a real terminal under Wine (tmux on the build host): the
# Windows console's keys and colours, which no test inside Wine can see.
if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX AND NOXTA_PLATFORM STREQUAL "win32")
  add_test(NAME slotctl.SlotctlWineTerminal
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/slotctl/slotctl_terminal_wine.sh ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(slotctl.SlotctlWineTerminal PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()

# The version text the build writes, for each kind of tree it may come from.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME version.BuildVersionText
    COMMAND ${CMAKE_COMMAND} -DSCRIPT=${CMAKE_SOURCE_DIR}/cmake/build_version.cmake
            -DWORK=${CMAKE_BINARY_DIR}/version_test -P ${CMAKE_SOURCE_DIR}/tests/cmake/build_version_test.cmake)
endif()
