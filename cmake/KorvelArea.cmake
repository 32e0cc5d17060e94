# Helpers that turn each area folder into its libraries, tests and fuzz targets.
#
# korvel_area(<name> [DEPS libs...] [UI_DEPS libs...])
#   <folder>/*.cpp        -> library <name>       (core, never QtWidgets)
#   <folder>/ui/*.cpp     -> library <name>_ui    (windows; links <name> and Qt Widgets)
#   <folder>/tests/*.cpp  -> executable <name>_tests, each test case registered with CTest
#   <folder>/fuzz/*.cpp   -> one libFuzzer executable per file when KORVEL_FUZZ is on
#   <folder>/texts/*.txt  -> string-table sources, merged into every program and test
#                            executable that links the area
# Sources are globbed so that adding a file needs no edit here.

# The environment of every test case: offscreen windows, the source tree, and in the
# sanitizer and fuzz builds (both run AddressSanitizer) the leaks of system libraries
# that are not ours to fix. Their rules name the libraries' own callers, which only whole
# allocation stacks show: the fast unwinder stops at the first frame of a library built
# without frame pointers (fontconfig).
# KORVEL_LEAK_ENV holds the leak rules alone, for the runs that start installed programs
# in an environment of their own (the real-window run).
set(KORVEL_LEAK_ENV "")
if(KORVEL_SANITIZE OR KORVEL_FUZZ)
  set(KORVEL_LEAK_ENV "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/lsan.supp:fast_unwind_on_malloc=0")
endif()
set(KORVEL_TEST_ENV "QT_QPA_PLATFORM=offscreen;KORVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
list(APPEND KORVEL_TEST_ENV ${KORVEL_LEAK_ENV})
# ThreadSanitizer's suppressions are appended to whatever TSAN_OPTIONS the caller gives
# (tools/tsan-run.sh gives a report folder), so they hold for the programs a case starts.
set(KORVEL_TEST_ENV_MOD "")
if(KORVEL_TSAN)
  set(KORVEL_TEST_ENV_MOD "TSAN_OPTIONS=string_append::suppressions=${PROJECT_SOURCE_DIR}/tools/tsan.supp")
endif()

function(_korvel_collect_texts out)
  set(result "")
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      get_target_property(t ${lib} KORVEL_TEXT_FILES)
      if(t)
        list(APPEND result ${t})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Notes which string table the sources of `folder` see, for the check that every question
# of the table is shown with its buttons (korvel_question_check).
function(_korvel_note_text_scope folder texts)
  list(JOIN texts "," joined)
  set_property(GLOBAL APPEND PROPERTY KORVEL_TEXT_SCOPES "${folder}|${joined}")
endfunction()

# Writes the folders' string-table scopes and registers the check over their sources.
function(korvel_question_check)
  get_property(scopes GLOBAL PROPERTY KORVEL_TEXT_SCOPES)
  list(JOIN scopes "\n" lines)
  set(manifest ${PROJECT_BINARY_DIR}/text-scopes.txt)
  file(WRITE ${manifest} "${lines}\n")
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND AND KORVEL_BUILD_TESTS)
    add_test(NAME question_texts_keep_their_buttons
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/check-question-texts.py ${manifest})
    add_test(NAME question_texts_check_cases
             COMMAND bash ${PROJECT_SOURCE_DIR}/tools/tests/check-question-texts-cases.sh ${Python3_EXECUTABLE})
  endif()
endfunction()

# The CTest script text that labels the cases listed in the variable `cases_var` from
# tests/labels/<label>.txt (one regular expression a line, matched against the case's
# whole name), read each time CTest starts; in `out`.
function(korvel_label_script out cases_var)
  string(CONCAT text
    "file(GLOB label_files \"${PROJECT_SOURCE_DIR}/tests/labels/*.txt\")\n"
    "foreach(lf IN LISTS label_files)\n"
    "  get_filename_component(label \"\${lf}\" NAME_WE)\n"
    "  file(STRINGS \"\${lf}\" patterns REGEX \"^[^#]\")\n"
    "  foreach(c IN LISTS ${cases_var})\n"
    "    foreach(p IN LISTS patterns)\n"
    "      if(c MATCHES \"\${p}\")\n"
    "        string(MAKE_C_IDENTIFIER \"\${c}\" id)\n"
    "        list(APPEND labels_\${id} \${label})\n"
    "        break()\n"
    "      endif()\n"
    "    endforeach()\n"
    "  endforeach()\n"
    "endforeach()\n"
    "foreach(c IN LISTS ${cases_var})\n"
    "  string(MAKE_C_IDENTIFIER \"\${c}\" id)\n"
    "  if(labels_\${id})\n"
    "    set_tests_properties(\"\${c}\" PROPERTIES LABELS \"\${labels_\${id}}\")\n"
    # A case that starts programs of its own (the double program, Korvel, Ombrel,
    # Cravit) takes a processor for them beside its own, so that ctest -j does not
    # crowd the machine with more busy processes than it counts.
    "    list(FIND labels_\${id} starts-programs at)\n"
    "    if(at GREATER -1)\n"
    "      set_tests_properties(\"\${c}\" PROPERTIES PROCESSORS 2)\n"
    "    endif()\n"
    "  endif()\n"
    "endforeach()\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The script text that gives the cases of the list `cases_var` matching `pattern` one of
# KORVEL_SOCKET_LOCKS socket locks in turn: cases that open sockets share the program's
# fixed local port range (65000 down to 64900) across processes, and linked cases start a
# main window and a double that must identify within its bound; at most that many run at
# once, far from using up the range or starving each other's link. The cases that watch
# the window thread while a controller is silent, frozen or stopped (they count its ticks
# against the frames sent) take every lock: no other linked case runs beside them, since
# a machine loaded further makes their ticks late. The cases that hold the range's own
# ports run alone.
set(KORVEL_SOCKET_LOCKS 2 CACHE STRING "How many socket-using test cases may run at once")
set(KORVEL_WATCHED_THREAD_CASES
  "Silent|Frozen|Stopped|Responsive|WindowFree|WindowThreadFree|WithoutHoldingTheWindow|WithTheWindowsFree")
function(korvel_socket_lock_script out cases_var pattern)
  set(all_locks)
  math(EXPR last "${KORVEL_SOCKET_LOCKS} - 1")
  foreach(i RANGE ${last})
    list(APPEND all_locks local_socket_ports_${i})
  endforeach()
  string(CONCAT text
    "set(n 0)\n"
    "foreach(c IN LISTS ${cases_var})\n"
    "  if(c MATCHES \"DatagramSocketBindsFrom65000Down|DatagramBindFailsWhenTheWholeRangeIsTaken\")\n"
    "    set_tests_properties(\"\${c}\" PROPERTIES RUN_SERIAL TRUE)\n"
    "  elseif(c MATCHES \"${KORVEL_WATCHED_THREAD_CASES}\")\n"
    "    set_tests_properties(\"\${c}\" PROPERTIES RESOURCE_LOCK \"${all_locks}\")\n"
    "  elseif(c MATCHES \"${pattern}\")\n"
    "    math(EXPR n \"(\${n} + 1) % ${KORVEL_SOCKET_LOCKS}\")\n"
    "    set_tests_properties(\"\${c}\" PROPERTIES RESOURCE_LOCK local_socket_ports_\${n})\n"
    "  endif()\n"
    "endforeach()\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(korvel_area name)
  cmake_parse_arguments(A "" "" "DEPS;UI_DEPS;TEST_DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB texts CONFIGURE_DEPENDS ${dir}/texts/*.txt)
  _korvel_collect_texts(dep_texts ${A_DEPS})
  set(all_texts ${dep_texts} ${texts})
  if(all_texts)
    list(REMOVE_DUPLICATES all_texts)
  endif()

  set(has_core OFF)
  foreach(s ${srcs})
    if(s MATCHES "\\.cpp$")
      set(has_core ON)
    endif()
  endforeach()
  if(has_core)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC Qt6::Core ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE Qt6::Core ${A_DEPS})
  endif()
  set_target_properties(${name} PROPERTIES KORVEL_TEXT_FILES "${all_texts}")
  _korvel_note_text_scope(${dir} "${all_texts}")

  file(GLOB ui_srcs CONFIGURE_DEPENDS ${dir}/ui/*.cpp ${dir}/ui/*.h)
  set(ui_libs "")
  if(ui_srcs)
    _korvel_collect_texts(ui_dep_texts ${A_UI_DEPS})
    set(ui_texts ${all_texts} ${ui_dep_texts})
    list(REMOVE_DUPLICATES ui_texts)
    add_library(${name}_ui STATIC ${ui_srcs})
    target_link_libraries(${name}_ui PUBLIC ${name} Qt6::Gui Qt6::Widgets ${A_UI_DEPS})
    set_target_properties(${name}_ui PROPERTIES KORVEL_TEXT_FILES "${ui_texts}")
    _korvel_note_text_scope(${dir}/ui "${ui_texts}")
    set(ui_libs ${name}_ui)
  endif()

  if(KORVEL_BUILD_TESTS)
    file(GLOB test_srcs CONFIGURE_DEPENDS ${dir}/tests/*.cpp ${dir}/tests/*.h)
    if(test_srcs)
      add_executable(${name}_tests ${test_srcs})
      target_link_libraries(${name}_tests PRIVATE ${name} ${ui_libs} ${A_TEST_DEPS}
                            GTest::gtest GTest::gtest_main GTest::gmock Qt6::Test)
      target_compile_definitions(${name}_tests PRIVATE
        KORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KORVEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
      korvel_text_table(${name}_tests ${name} ${ui_libs} ${A_TEST_DEPS})
      # One CTest test per test case, listed when CTest runs (a build runs no test
      # program), so that ctest -j spreads every area over the cores.
      gtest_discover_tests(${name}_tests TEST_PREFIX "${name}." TEST_LIST ${name}_cases
                           DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)
      set(test_env "${KORVEL_TEST_ENV}")
      # The discovered cases take the environment from a script run after the listing:
      # the discovery's own properties cannot carry a list.
      set(env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests_env.cmake)
      set(env_mod "")
      if(KORVEL_TEST_ENV_MOD)
        set(env_mod "  set_tests_properties(\"\${c}\" PROPERTIES ENVIRONMENT_MODIFICATION \"${KORVEL_TEST_ENV_MOD}\")\n")
      endif()
      # Each case writes what the programs keep for themselves into a folder of its own
      # below the build's test-data, emptied when CTest starts (never the program folder
      # nor the user's home).
      set(data_root ${PROJECT_BINARY_DIR}/test-data/${name})
      # And a runtime folder of its own (XDG_RUNTIME_DIR: the programs' single-instance
      # channels), numbered, as a socket's path must stay short. Their parent is made
      # again once emptied: Qt makes a missing runtime folder itself, but only inside an
      # existing parent (else it warns and the case has none).
      set(run_root ${PROJECT_BINARY_DIR}/run/${name})
      # Cases that open sockets, or link a window to a double, take a socket lock.
      korvel_label_script(label_script ${name}_cases)
      korvel_socket_lock_script(lock_script ${name}_cases
        "Socket|ScpThread|Udp|Tcp|TCP|Net|Broadcast|Datagram|Vq642|EthSetup|ModulesMenu|IOModuleWindows|Kiq161Window|Nyf340Window|Link|Server|Double")
      file(WRITE ${env_script}
        "file(REMOVE_RECURSE \"${data_root}\" \"${run_root}\")\n"
        "file(MAKE_DIRECTORY \"${run_root}\")\n"
        "set(n 0)\n"
        "foreach(c IN LISTS ${name}_cases)\n"
        "  string(MAKE_C_IDENTIFIER \"\${c}\" id)\n"
        "  math(EXPR n \"\${n} + 1\")\n"
        "  set_tests_properties(\"\${c}\" PROPERTIES ENVIRONMENT \"${test_env};KORVEL_DATA_ROOT=${data_root}/\${id};XDG_RUNTIME_DIR=${run_root}/\${n}\")\n"
        "${env_mod}"
        "endforeach()\n"
        "${label_script}"
        "${lock_script}")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_script})
    endif()
  endif()

  if(KORVEL_FUZZ)
    file(GLOB fuzz_srcs CONFIGURE_DEPENDS ${dir}/fuzz/*.cpp)
    foreach(f ${fuzz_srcs})
      get_filename_component(fname ${f} NAME_WE)
      # A harness drives the core only: linking the windows too would have the fuzz
      # build compile every window library a second time.
      add_executable(fuzz_${fname} ${f})
      target_link_libraries(fuzz_${fname} PRIVATE ${name})
      target_link_options(fuzz_${fname} PRIVATE -fsanitize=fuzzer)
      korvel_text_table(fuzz_${fname} ${name})
    endforeach()
  endif()
endfunction()

# Merges the string-table sources of the given libraries into a generated source
# compiled into <target>. The merge fails the build when one id carries two texts.
function(korvel_text_table target)
  _korvel_collect_texts(texts ${ARGN})
  if(NOT texts)
    return()
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_texts.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND textmerge ${out} ${texts}
    DEPENDS textmerge ${texts}
    COMMENT "Merging string table of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# A program target: main.cpp plus the string table of everything it links.
function(korvel_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  korvel_text_table(${name} ${A_LIBS})
endfunction()
