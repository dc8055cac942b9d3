# The native half of the project: the core's unit tests on this machine, the
# Windows build as an external project, and the end-to-end tests that run the
# real executable under Wine.
enable_testing()
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
include(GoogleTest)

add_executable(core_tests
  tests/core/call_record_test.cpp
  tests/core/command_line_test.cpp
  tests/core/creation_retry_test.cpp
  tests/core/diagnostics_test.cpp
  tests/core/hex_test.cpp
  tests/core/options_test.cpp
  tests/core/page_recovery_test.cpp
  tests/core/paths_test.cpp
  tests/core/pe_image_test.cpp
  tests/core/previous_call_record.cpp
  tests/core/permissions_test.cpp
  tests/core/process_failure_test.cpp
  tests/core/program_lookup_test.cpp
  tests/core/question_keys_test.cpp
  tests/core/restart_budget_test.cpp
  tests/core/shortcut_script_test.cpp
  tests/core/start_address_test.cpp
  tests/core/startup_test.cpp
  tests/core/utf_test.cpp
  tests/core/web_view_life_test.cpp
  tests/core/window_geometry_test.cpp)
target_link_libraries(core_tests PRIVATE zolva_core GTest::gtest_main)
target_compile_options(core_tests PRIVATE -Wall -Wextra)
target_compile_definitions(core_tests PRIVATE ZOLVA_FUZZ_CORPUS="${PROJECT_SOURCE_DIR}/fuzz/corpus")
gtest_discover_tests(core_tests)

# The per-message benchmark (run by scripts/bench) against simdjson, built
# here when both libraries are there so it keeps compiling. The reader it
# measures is compiled with the shipped program's flags, not this build's.
find_package(benchmark QUIET)
find_package(simdjson QUIET)
if(benchmark_FOUND AND simdjson_FOUND)
  add_library(zolva_bridge_as_shipped STATIC src/core/call_record.cpp src/core/hex.cpp src/core/utf.cpp)
  target_include_directories(zolva_bridge_as_shipped PUBLIC src)
  target_compile_options(zolva_bridge_as_shipped PRIVATE ${ZOLVA_WIN_FLAGS})
  add_executable(bridge_bench bench/bridge_bench.cpp)
  target_link_libraries(bridge_bench PRIVATE zolva_bridge_as_shipped simdjson::simdjson benchmark::benchmark
    Threads::Threads)
  # simdjson's On-Demand reader is compiled for the processor it runs on (its
  # fastest kernels); the bench runs where it is built.
  target_compile_options(bridge_bench PRIVATE -march=native)
endif()

add_test(NAME format COMMAND ${PROJECT_SOURCE_DIR}/scripts/internal/check-format)
add_test(NAME reproducible_build
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/internal/check-reproducible ${CMAKE_BINARY_DIR}/reproducible)
set_tests_properties(reproducible_build PROPERTIES TIMEOUT 900 RUN_SERIAL ON)

find_program(ZOLVA_OSSLSIGNCODE osslsigncode)
find_program(ZOLVA_OPENSSL openssl)
if(ZOLVA_OSSLSIGNCODE AND ZOLVA_OPENSSL)
  add_test(NAME sign_step COMMAND ${PROJECT_SOURCE_DIR}/tests/sign_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/sign)
endif()

# Microsoft's x64 loader for the tests that run it: the one given, else the
# one kept beside the repository as test material, else the one the first
# build fetched into the loader cache (hash-checked by scripts/fetch-loader).
# Without any, those tests skip and say so. Looked for at every configuration
# unless a file that exists is given.
set(ZOLVA_TEST_MICROSOFT_LOADER "" CACHE FILEPATH "Microsoft's WebView2Loader.dll for the tests (found when empty)")
if(NOT EXISTS "${ZOLVA_TEST_MICROSOFT_LOADER}")
  get_filename_component(shared_loader "${PROJECT_SOURCE_DIR}/../shared/webview2/WebView2Loader.dll" ABSOLUTE)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-loader --cached
    OUTPUT_VARIABLE cached_loader OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE not_cached)
  if(EXISTS "${shared_loader}")
    set(ZOLVA_TEST_MICROSOFT_LOADER "${shared_loader}")
  elseif(not_cached EQUAL 0 AND EXISTS "${cached_loader}")
    set(ZOLVA_TEST_MICROSOFT_LOADER "${cached_loader}")
  else()
    set(ZOLVA_TEST_MICROSOFT_LOADER "")
  endif()
endif()
message(STATUS "Microsoft's loader for the tests: ${ZOLVA_TEST_MICROSOFT_LOADER}")
add_test(NAME loader_build
  COMMAND ${PROJECT_SOURCE_DIR}/tests/loader_build_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/loader-build
    "${ZOLVA_TEST_MICROSOFT_LOADER}")
set_tests_properties(loader_build PROPERTIES TIMEOUT 300)

add_test(NAME icons_reproducible
  COMMAND ${PROJECT_SOURCE_DIR}/tests/icons_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/icons)

option(ZOLVA_WINE_TESTS "Build Zolva.exe and run the end-to-end tests under Wine" ON)
if(ZOLVA_WINE_TESTS)
  include(cmake/wine_tests.cmake)
endif()

# Fuzz smoke runs: each libFuzzer target for a short, bounded time.
find_program(ZOLVA_CLANGXX clang++)
set(ZOLVA_FUZZ_SECONDS 30 CACHE STRING "How long each fuzz target runs in the test run")
if(ZOLVA_CLANGXX)
  include(ExternalProject)
  ExternalProject_Add(fuzzers
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz
    BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${ZOLVA_CLANGXX} -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  # The PE reader is seeded with Microsoft's loader as well, where the test material has it.
  set(fuzz_extra_seeds_pe_image ${ZOLVA_TEST_MICROSOFT_LOADER})
  foreach(target command_line start_address paths call_record encode_roundtrip pe_image)
    add_test(NAME fuzz_${target}
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/internal/fuzz-smoke ${CMAKE_BINARY_DIR}/fuzz/fuzz_${target}
        ${PROJECT_SOURCE_DIR}/fuzz/corpus/${target} ${ZOLVA_FUZZ_SECONDS} ${CMAKE_BINARY_DIR}/fuzz-runs/${target}
        ${fuzz_extra_seeds_${target}})
    set_tests_properties(fuzz_${target} PROPERTIES TIMEOUT 300 LABELS fuzz)
  endforeach()
endif()
