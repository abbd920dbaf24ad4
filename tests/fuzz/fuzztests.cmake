# Included by tests/CMakeLists.txt. When clang with libFuzzer is installed,
# the fuzz targets (the project in this folder) are configured and built with
# it into <build>/fuzz as part of the main build, and each one runs briefly
# as a test, so that an input which crashes them fails the test run. `make
# fuzz` runs them for long.
include(ExternalProject)

set(PKSM_FUZZ_TARGETS listlines profile integer cp932 listencoding)

set(PKSM_FUZZ_RUNTIME "")
if(PKSM_FUZZ)
  find_program(PKSM_FUZZ_CLANGXX NAMES clang++ clang++-14)
  if(PKSM_FUZZ_CLANGXX)
    execute_process(COMMAND ${PKSM_FUZZ_CLANGXX} -print-runtime-dir
                    OUTPUT_VARIABLE PKSM_FUZZ_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(GLOB PKSM_FUZZ_RUNTIME "${PKSM_FUZZ_RUNTIME_DIR}/libclang_rt.fuzzer*.a")
  endif()
endif()

if(PKSM_FUZZ AND PKSM_FUZZ_RUNTIME)
  ExternalProject_Add(pksm_fuzz
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${PKSM_FUZZ_CLANGXX}
               -DCMAKE_BUILD_TYPE=RelWithDebInfo
               -DCMAKE_PREFIX_PATH=${CMAKE_PREFIX_PATH}
    INSTALL_COMMAND ""
    # Our sources live outside that project's folder: let its own build
    # decide each time what is out of date.
    BUILD_ALWAYS TRUE
  )
  foreach(target ${PKSM_FUZZ_TARGETS})
    add_test(NAME fuzz_${target}
             COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh ${CMAKE_BINARY_DIR}
                     ${PKSM_FUZZ_TEST_SECONDS} ${target})
    set_tests_properties(fuzz_${target} PROPERTIES LABELS slow)
  endforeach()
else()
  if(PKSM_FUZZ)
    set(PKSM_FUZZ_WHY "clang++ with libFuzzer (Debian: clang, libclang-rt-14-dev) not found")
  else()
    set(PKSM_FUZZ_WHY "turned off with -DPKSM_FUZZ=OFF")
  endif()
  message(WARNING "Fuzz targets ${PKSM_FUZZ_WHY}: they are not built and their tests are skipped")
  add_test(NAME fuzz_skipped
           COMMAND sh -c "echo 'fuzz tests skipped: ${PKSM_FUZZ_WHY}'; exit 77")
  set_tests_properties(fuzz_skipped PROPERTIES SKIP_RETURN_CODE 77 LABELS slow)
endif()
