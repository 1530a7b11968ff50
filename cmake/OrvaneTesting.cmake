# Test helpers.
#   orvane_add_gtest(NAME n SOURCES f... [LIBS l...] [WINVER xp|7|10] [LOCALE loc]
#                    [ENV VAR=VALUE...] [TIMEOUT s] [ARGS a...] [REAL_INPUT])
#     A GoogleTest program with gtest_main, registered with CTest. In the
#     Windows tree it runs under Wine (tools/wine-run.sh is the emulator) in a
#     prefix that reports WINVER, with the user's locale set to LOCALE.
#     REAL_INPUT: the test moves the mouse and presses keys. Such tests run
#     one at a time, each on an X display of its own and in prefixes of their
#     own (under the Wine root's "real-input" folder), so that no window of
#     another test program can lie under the pointer or take the focus.
#   orvane_add_fixture_gtest(NAME n SOURCES f... [LIBS l...] [PRODUCT dir]
#                            [FIXTURES option...])
#     Windows tree: a GoogleTest program run through
#     tests/install/run-with-fixtures.sh, which makes the fixtures the options
#     ask for (small drives, RAR archives) and always takes them down; PRODUCT
#     links a product folder into it.
#   orvane_add_fuzzer(NAME n SOURCES f... [LIBS l...] CORPUS dir [SECONDS s])
#     Native tree only: a libFuzzer program run for a bounded time over a
#     copy of the seed corpus; any crash or sanitizer report fails the test.
#   orvane_add_bench(NAME n SOURCES f... [LIBS l...] [ARGS a...])
#     A benchmark program; `make bench` builds and runs it, `make test` does
#     neither. Benchmark inputs that are costly to make (large payloads) are
#     made only when ORVANE_BENCHMARKS is on, as `make bench` configures it.

set(ORVANE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
option(ORVANE_BENCHMARKS "Make the large benchmark inputs" OFF)
add_custom_target(orvane_benchmarks)

option(ORVANE_SANITIZERS "Native tree: build with ASan and UBSan" ON)
if(ORVANE_NATIVE AND ORVANE_SANITIZERS)
  set(ORVANE_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${ORVANE_SANITIZE})
  add_link_options(${ORVANE_SANITIZE})
elseif(WIN32)
  set(ORVANE_WINE_ROOT ${CMAKE_BINARY_DIR}/wine CACHE PATH "Wine prefixes of the test runs")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANE_ROOT}/tools/wine-run.sh --root ${ORVANE_WINE_ROOT})
  set(ORVANE_TEST_MANIFEST_RC ${ORVANE_ROOT}/cmake/res/test-manifest.rc)
  enable_language(RC)
  add_library(orvane_test_manifest OBJECT ${ORVANE_TEST_MANIFEST_RC})
  set_source_files_properties(${ORVANE_TEST_MANIFEST_RC} PROPERTIES
    OBJECT_DEPENDS ${ORVANE_ROOT}/cmake/res/test.manifest)
  target_include_directories(orvane_test_manifest PRIVATE ${ORVANE_ROOT}/cmake/res)
endif()

# The manifest object, for test programs that are not GoogleTest programs.
function(orvane_add_test_manifest target)
  if(WIN32)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:orvane_test_manifest>)
  endif()
endfunction()

function(_orvane_test_env name)
  cmake_parse_arguments(E "" "WINVER;LOCALE" "ENV" ${ARGN})
  set(env ${E_ENV})
  if(E_WINVER)
    list(APPEND env ORVANE_WINVER=${E_WINVER})
  endif()
  if(E_LOCALE)
    list(APPEND env ORVANE_LOCALE=${E_LOCALE})
  endif()
  if(env)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()

function(orvane_add_gtest)
  cmake_parse_arguments(T "REAL_INPUT" "NAME;WINVER;LOCALE;TIMEOUT" "SOURCES;LIBS;ENV;ARGS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main)
  orvane_add_test_manifest(${T_NAME})
  if(T_REAL_INPUT AND WIN32)
    set(root ${ORVANE_WINE_ROOT}/real-input)
    add_test(NAME ${T_NAME}
      COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY
              ${ORVANE_ROOT}/tools/wine-session.sh ${root}
              ${ORVANE_ROOT}/tools/wine-run.sh --root ${root} $<TARGET_FILE:${T_NAME}> ${T_ARGS})
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(WIN32)
    set(label wine)
  else()
    set(label native)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS ${label})
  if(T_REAL_INPUT)
    set_property(TEST ${T_NAME} APPEND PROPERTY RESOURCE_LOCK orvane_real_input)
  endif()
  _orvane_test_env(${T_NAME} WINVER "${T_WINVER}" LOCALE "${T_LOCALE}" ENV ${T_ENV})
endfunction()

function(orvane_add_fixture_gtest)
  cmake_parse_arguments(T "" "NAME;PRODUCT" "SOURCES;LIBS;FIXTURES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main)
  orvane_add_test_manifest(${T_NAME})
  if(T_PRODUCT)
    orvane_link_product(${T_NAME} ${T_PRODUCT})
  endif()
  add_test(NAME ${T_NAME}
    COMMAND ${ORVANE_ROOT}/tests/install/run-with-fixtures.sh
            --wine-root ${ORVANE_WINE_ROOT} --work ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}-fixtures
            ${T_FIXTURES} -- $<TARGET_FILE:${T_NAME}>)
  set_tests_properties(${T_NAME} PROPERTIES LABELS wine TIMEOUT 600
    ENVIRONMENT "ORVANE_LOCALE=en_US.UTF-8")
endfunction()

function(orvane_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ORVANE_NATIVE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 60)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  add_test(NAME ${F_NAME}
    COMMAND ${ORVANE_ROOT}/tools/run-fuzzer.sh $<TARGET_FILE:${F_NAME}> ${F_CORPUS}
            ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-work ${F_SECONDS})
  math(EXPR timeout "${F_SECONDS} + 120")
  set_tests_properties(${F_NAME} PROPERTIES TIMEOUT ${timeout} LABELS "native;fuzz")
endfunction()

function(orvane_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${B_NAME} EXCLUDE_FROM_ALL ${B_SOURCES})
  add_dependencies(orvane_benchmarks ${B_NAME})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS})
  orvane_add_test_manifest(${B_NAME})
  add_test(NAME ${B_NAME} COMMAND ${B_NAME} ${B_ARGS})
  set_tests_properties(${B_NAME} PROPERTIES LABELS bench TIMEOUT 3600)
endfunction()
