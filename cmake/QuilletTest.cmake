# quillet_add_test(<name> SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [TIMEOUT s] [ENVIRONMENT K=V ...]
#                  [NOWINE "why"])
# One QtTest executable per unit, registered with ctest. Every test runs offscreen, in a fixed
# locale and time zone unless it sets its own. In the Windows build, whose tests run under Wine,
# a test given NOWINE is not built: ctest lists it as skipped with the reason, label "nowine".
function(quillet_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;NOWINE" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(WIN32 AND T_NOWINE)
    quillet_skip_wine_test(${name} "${T_NOWINE}")
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  # tests/platform: what the tests need that differs between Windows and POSIX.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform)
  if(WIN32)
    target_link_libraries(${name} PRIVATE ws2_32)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;TZ=UTC;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1;${T_ENVIRONMENT}")
  set_property(GLOBAL APPEND PROPERTY QUILLET_TEST_TARGETS ${name})
endfunction()

# quillet_skip_wine_test(<name> "why"): in the Windows build, a test that cannot run under Wine:
# ctest prints the reason and reports it skipped (label "nowine"). Nothing elsewhere.
function(quillet_skip_wine_test name why)
  if(NOT WIN32)
    return()
  endif()
  add_test(NAME ${name} COMMAND sh -c "echo \"${name} does not run under Wine: $0\"; exit 77" "${why}")
  set_tests_properties(${name} PROPERTIES LABELS nowine SKIP_RETURN_CODE 77)
endfunction()
