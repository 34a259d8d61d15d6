find_package(GTest REQUIRED)
include(GoogleTest)

# Where the server fixtures keep their state (ports, accounts, folders).
set(NORVA_FIXTURES_DIR ${CMAKE_BINARY_DIR}/fixtures)

# norva_add_test(<target> SOURCES ... [LIBS ...] [FIXTURES mariadb ftp sftp ...])
# One GoogleTest executable; each test case becomes a CTest test that needs the
# named server fixtures, which CTest starts once and stops at the end.
function(norva_add_test target)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;FIXTURES" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} norva_testsupport GTest::gtest GTest::gtest_main)
  set(props ENVIRONMENT "NORVA_FIXTURES_DIR=${NORVA_FIXTURES_DIR};NORVA_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
  if(T_FIXTURES)
    list(APPEND props FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${props} TIMEOUT 600)
endfunction()
