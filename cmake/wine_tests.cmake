# End-to-end tests: the Windows half of this project is built as an external
# project with the MinGW toolchain; the tests run its executables under Wine
# on a virtual display, started and stopped around them by a ctest fixture.
include(ExternalProject)
set(ZOLVA_WIN_BUILD ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${ZOLVA_WIN_BUILD}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DZOLVA_SHOP_HOST=${ZOLVA_SHOP_HOST}
    -DZOLVA_ADMIN_HOST=${ZOLVA_ADMIN_HOST}
    -DZOLVA_LOADER_IMAGE=${ZOLVA_LOADER_IMAGE}
    -DZOLVA_TEST_MICROSOFT_LOADER=${ZOLVA_TEST_MICROSOFT_LOADER}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)

set(ZOLVA_WINE_ROOT ${CMAKE_BINARY_DIR}/wine)

# What the built executables promise, read from the files (no Wine needed).
add_executable(executable_tests tests/executable/executable_test.cpp)
target_link_libraries(executable_tests PRIVATE zolva_core GTest::gtest_main)
target_compile_definitions(executable_tests PRIVATE
  ZOLVA_WIN_BUILD="${ZOLVA_WIN_BUILD}" ZOLVA_DIST="${PROJECT_SOURCE_DIR}/dist")
add_dependencies(executable_tests windows)
gtest_discover_tests(executable_tests DISCOVERY_TIMEOUT 30 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

add_executable(e2e_tests
  tests/wine/wine_rig.cpp
  tests/wine/bridge_e2e_test.cpp
  tests/wine/capture_e2e_test.cpp
  tests/wine/creation_e2e_test.cpp
  tests/wine/foreign_loops_e2e_test.cpp
  tests/wine/hardening_e2e_test.cpp
  tests/wine/interfaces_test.cpp
  tests/wine/loader_e2e_test.cpp
  tests/wine/page_recovery_e2e_test.cpp
  tests/wine/rebuild_e2e_test.cpp
  tests/wine/resources_test.cpp
  tests/wine/shortcuts_e2e_test.cpp
  tests/wine/startup_e2e_test.cpp
  tests/wine/window_e2e_test.cpp)
target_link_libraries(e2e_tests PRIVATE zolva_core GTest::gtest_main)
target_compile_definitions(e2e_tests PRIVATE
  ZOLVA_WINE_ROOT="${ZOLVA_WINE_ROOT}" ZOLVA_WIN_BUILD="${ZOLVA_WIN_BUILD}" ZOLVA_DIST="${PROJECT_SOURCE_DIR}/dist"
  ZOLVA_SOURCE="${PROJECT_SOURCE_DIR}" ZOLVA_MICROSOFT_LOADER="${ZOLVA_TEST_MICROSOFT_LOADER}")
add_dependencies(e2e_tests windows)

add_test(NAME wine_rig_start COMMAND ${PROJECT_SOURCE_DIR}/tests/wine/rig.sh ${ZOLVA_WINE_ROOT} start ${ZOLVA_WIN_BUILD})
add_test(NAME wine_rig_stop COMMAND ${PROJECT_SOURCE_DIR}/tests/wine/rig.sh ${ZOLVA_WINE_ROOT} stop)
set_tests_properties(wine_rig_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine_rig_stop PROPERTIES FIXTURES_CLEANUP wine)
# A test that skips (Microsoft's loader absent from the test material, a DLL
# that needs clang) shows as skipped in ctest's summary, not as passed. A test
# whose name begins with "Alone" runs alone: it checks which window is in
# front or where the focus goes (another test's message box on the same
# display would take the foreground, and the page gets the focus only in the
# active window), clicks or types with real input (another test's window
# could cover the point or take the keys), or changes the screen's DPI, which
# every Wine process started meanwhile would read.
gtest_discover_tests(e2e_tests
  TEST_FILTER "-*.Alone*"
  DISCOVERY_TIMEOUT 30
  PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 180 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
gtest_discover_tests(e2e_tests
  TEST_FILTER "*.Alone*"
  TEST_LIST e2e_alone_tests
  DISCOVERY_TIMEOUT 30
  PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 180 RUN_SERIAL ON SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
