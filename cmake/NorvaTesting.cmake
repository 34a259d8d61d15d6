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
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST TEST_LIST ${target}_TESTS)

  # List-valued properties do not survive gtest_discover_tests' PROPERTIES, so they
  # are set by a script of our own that CTest runs after the discovered tests exist.
  set(env "NORVA_FIXTURES_DIR=${NORVA_FIXTURES_DIR};NORVA_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(WRITE ${script}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES\n"
    "    ENVIRONMENT \"${env}\"\n"
    "    FIXTURES_REQUIRED \"${T_FIXTURES}\"\n"
    "    TIMEOUT 600)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
