# Benchmarks: one executable per bench/*.cpp of this platform (files ending
# in the other platform's suffix are left out), linked with Google Benchmark
# (Debian's libbenchmark-dev), the helpers of bench/support/ and every
# library of the project. RE2 (Debian's libre2-dev) is a peer of the pattern
# engine's benchmark and nothing else links it; scripts/bench.sh installs it
# together with the peer programs pigz, zip, unzip and python3.
find_package(benchmark REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(NOXTA_RE2 REQUIRED IMPORTED_TARGET re2)

file(GLOB NOXTA_BENCH_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/support/*_${NOXTA_PLATFORM}.cpp
     ${CMAKE_SOURCE_DIR}/bench/support/bench_table.cpp ${CMAKE_SOURCE_DIR}/bench/support/bench_slot_client.cpp)
add_library(noxta_bench_support STATIC ${NOXTA_BENCH_SUPPORT})
target_link_libraries(noxta_bench_support PUBLIC noxta_zip noxta_link)

file(GLOB NOXTA_BENCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(f ${NOXTA_BENCHES})
  get_filename_component(name ${f} NAME_WE)
  if(name MATCHES "_${NOXTA_OTHER_PLATFORM}$")
    continue()
  endif()
  add_executable(${name} ${f})
  target_link_libraries(${name} PRIVATE noxta_bench_support noxta_wrapper noxta_slotctl benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    NOXTA_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    NOXTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endforeach()
if(TARGET bench_regex_posix)
  target_link_libraries(bench_regex_posix PRIVATE PkgConfig::NOXTA_RE2)
endif()
