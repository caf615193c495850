# Shared build helpers.

# ks_export_map(<target> <map-file>)
# Restricts a shared library's dynamic symbols to the names in a linker
# version script and binds its own calls locally, so that a name the loading
# program also defines can never capture a call inside the library.
function(ks_export_map target map)
  get_filename_component(map_abs ${map} ABSOLUTE)
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${map_abs}"
    "LINKER:-Bsymbolic-functions")
  # In the fuzz build the coverage counters' symbols come from the fuzzing
  # executable that loads the library, so they are undefined at its link.
  if(NOT KS_BUILD_FUZZ)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map_abs})
endfunction()

# The command line of a test binary with a time-out: a watchdog runs it and,
# shortly before the test runner would kill it, prints the stacks of all its
# threads, so that a stall in a CI log shows where it waited.
get_filename_component(ks_watchdog_default "${CMAKE_CURRENT_LIST_DIR}/../tools/test-watchdog" ABSOLUTE)
set(KS_TEST_WATCHDOG "${ks_watchdog_default}" CACHE FILEPATH
    "Runs each test and dumps its thread stacks before it times out (empty: run tests directly)")
# Every test runs through the launcher, which gives it a /tmp (and so a
# /tmp/DrvLog), a /dev/shm, a HOME and an XDG_RUNTIME_DIR of its own
# (tests/test-launcher); a test registered with add_test() directly puts
# ${KS_TEST_LAUNCHER} in front of its command.
get_filename_component(KS_TEST_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/../tests/test-launcher" ABSOLUTE)
function(ks_test_command out target timeout)
  if(KS_TEST_WATCHDOG AND EXISTS "${KS_TEST_WATCHDOG}")
    math(EXPR dump_after "${timeout} * 9 / 10")
    set(${out} "${KS_TEST_LAUNCHER}" "${KS_TEST_WATCHDOG}" ${dump_after} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
  else()
    set(${out} "${KS_TEST_LAUNCHER}" "$<TARGET_FILE:${target}>" PARENT_SCOPE)
  endif()
endfunction()

# ks_add_gtest(<name> LABEL <label> SOURCES <src...> [LIBS <lib...>]
#              [LOCK <resource...>] [ENV <VAR=value...>] [TIMEOUT <s>]
#              [FIXTURES <fixture...>] [PARTS <suffix>|<gtest filter>|<timeout>...])
# One GoogleTest binary registered as one CTest test. PARTS: cases that take
# long run as CTest tests of their own, <name>_<suffix>, each with the
# time-out its work needs; <name> runs every other case.
function(ks_add_gtest name)
  if(NOT KS_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;LOCK;ENV;FIXTURES;PARTS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads ${T_LIBS})
  set(parted "")
  foreach(part ${T_PARTS})
    string(REPLACE "|" ";" fields "${part}")
    list(LENGTH fields count)
    if(NOT count EQUAL 3)
      message(FATAL_ERROR "ks_add_gtest(${name}): PARTS entry '${part}' is not <suffix>|<filter>|<timeout>")
    endif()
    list(GET fields 0 suffix)
    list(GET fields 1 filter)
    list(GET fields 2 timeout)
    ks_add_gtest_run(${name}_${suffix} ${name} ${timeout} --gtest_filter=${filter})
    list(APPEND parted ${filter})
  endforeach()
  if(parted)
    string(JOIN ":" parted ${parted})
    ks_add_gtest_run(${name} ${name} ${T_TIMEOUT} --gtest_filter=-${parted})
  else()
    ks_add_gtest_run(${name} ${name} ${T_TIMEOUT})
  endif()
endfunction()

# GoogleTest's summary when every case it ran called GTEST_SKIP: no case
# passed, the skipped ones are listed, and nothing (no failed case, no
# sanitizer report) follows the list. CTest then shows the test as skipped
# rather than passed; this matches regardless of the exit code, so a run
# with any failed case, or with anything after the list, never matches.
set(KS_GTEST_ALL_SKIPPED
    "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*(\n  YOU HAVE [0-9]+ DISABLED TESTS?\n\n)?$")

# One CTest test of a ks_add_gtest() binary, with that call's label, locks,
# environment and fixtures.
function(ks_add_gtest_run test target timeout)
  ks_test_command(cmd ${target} ${timeout})
  add_test(NAME ${test} COMMAND ${cmd} ${ARGN})
  set_tests_properties(${test} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${timeout}
                       SKIP_REGULAR_EXPRESSION "${KS_GTEST_ALL_SKIPPED}")
  if(KS_FRONTEND_DIR)
    # The frontends chosen for the tests come first (KsFrontends.cmake).
    set_tests_properties(${test} PROPERTIES ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:${KS_FRONTEND_DIR}")
  endif()
  if(T_LOCK)
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${T_LOCK}")
  endif()
  if(T_ENV)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
  if(T_FIXTURES)
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
endfunction()

# ks_add_fuzz(<name> SOURCES <src...> LIBS <lib...> [CORPUS <dir>] [RUNS <n>]
#             [WHOLE_JOB_LEN <bytes>])
# A libFuzzer target, built only with the fuzz preset. Its seed corpus of
# valid inputs (and regression inputs of faults found) is CORPUS, by default
# corpus/<name> beside the CMakeLists.txt.
# WHOLE_JOB_LEN: for a target whose every input is a whole job. Such a
# target runs few inputs a second, so libFuzzer's length control would keep
# its inputs short for minutes, too short for the faults that lie deep in a
# job; its inputs get up to this many bytes from the first one on, in the
# smoke run and in tools/fuzz.
function(ks_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS;RUNS;WHOLE_JOB_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT KS_BUILD_FUZZ)
    return()
  endif()
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_dependencies(fuzz_targets ${name})
  # A short smoke run keeps the target honest in CTest; long runs are manual
  # (tools/fuzz). Every seed runs first; what the run finds goes into a
  # fresh folder of the build, never into the sources.
  set(seeds "")
  if(IS_DIRECTORY ${F_CORPUS})
    set(seeds ${F_CORPUS})
  else()
    message(AUTHOR_WARNING "fuzz target ${name} has no seed corpus (${F_CORPUS})")
  endif()
  # RUNS: fewer inputs for a target whose every input is a whole job, so
  # that its smoke run takes well under its time-out on a loaded machine.
  if(NOT F_RUNS)
    set(F_RUNS 2000)
  endif()
  set(length_options -max_len=4096)
  if(F_WHOLE_JOB_LEN)
    set(length_options -len_control=0 -max_len=${F_WHOLE_JOB_LEN})
  endif()
  set(found ${CMAKE_CURRENT_BINARY_DIR}/corpus_found/${name})
  # -timeout: an input that hangs fails the run with libFuzzer's report of
  # where it waits, before CTest's own time-out would end it without one.
  add_test(NAME ${name} COMMAND ${KS_TEST_LAUNCHER} sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && shift && exec \"$@\""
                                     sh ${found} $<TARGET_FILE:${name}> -runs=${F_RUNS} ${length_options}
                                     -timeout=120 -seed=1 ${found} ${seeds})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  # What tools/fuzz runs: the binary, its seed corpus and, for a whole-job
  # target, its length options.
  set(length_line "")
  if(F_WHOLE_JOB_LEN)
    string(JOIN " " length_line ${length_options})
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets/${name}.txt
       CONTENT "$<TARGET_FILE:${name}>\n${seeds}\n${length_line}\n")
endfunction()

# ks_glob_sources(<var> <dir> [RECURSE])
# The C and C++ sources of a folder, re-read whenever files are added.
function(ks_glob_sources var dir)
  cmake_parse_arguments(G "RECURSE" "" "" ${ARGN})
  if(G_RECURSE)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  else()
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  endif()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# ks_version_script(<target> <out-map> <exports-file...>)
# Builds a linker version script from lists of exported names (one a line,
# '#' starts a comment) and applies it to a shared library.
function(ks_version_script target out)
  set(names "")
  foreach(list ${ARGN})
    # The same file reached by two spellings ("driver/../jpeg/x" and
    # "jpeg/x") would be two configure dependencies to CMake but one path to
    # Ninja, which refuses two rules for one file.
    get_filename_component(list "${list}" ABSOLUTE)
    if(EXISTS ${list})
      file(STRINGS ${list} lines)
      foreach(l ${lines})
        string(REGEX REPLACE "#.*" "" l "${l}")
        string(STRIP "${l}" l)
        if(l)
          string(APPEND names "    ${l};\n")
        endif()
      endforeach()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
    endif()
  endforeach()
  file(WRITE ${out}.tmp "{\n  global:\n${names}  local:\n    *;\n};\n")
  file(COPY_FILE ${out}.tmp ${out} ONLY_IF_DIFFERENT)
  ks_export_map(${target} ${out})
endfunction()

# ks_sanitizer_preload(<out>)
# The sanitizer runtimes (colon-separated) that an uninstrumented program,
# such as the system's scanimage, needs preloaded to load a library of this
# build; empty when the build uses no sanitizer.
function(ks_sanitizer_preload out)
  set(ks_preload "")
  foreach(rt asan ubsan)
    set(flag_re "-fsanitize=[^ ]*address")
    if(rt STREQUAL "ubsan")
      set(flag_re "-fsanitize=[^ ]*undefined")
    endif()
    if(CMAKE_CXX_FLAGS MATCHES "${flag_re}")
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${rt}.so
                      OUTPUT_VARIABLE rt_path OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(IS_ABSOLUTE "${rt_path}" AND EXISTS "${rt_path}")
        list(APPEND ks_preload ${rt_path})
      else()
        message(WARNING "lib${rt}.so not found: end-to-end tests of the backend will fail")
      endif()
    endif()
  endforeach()
  string(JOIN ":" text ${ks_preload})
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
