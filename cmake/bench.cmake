# Benchmarks: one executable per bench/*.cpp of this platform (files ending
# in the other platform's suffix are left out), linked with Google Benchmark
# (Debian's libbenchmark-dev) and every library of the project.
find_package(benchmark REQUIRED)
file(GLOB NOXTA_BENCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(f ${NOXTA_BENCHES})
  get_filename_component(name ${f} NAME_WE)
  if(name MATCHES "_${NOXTA_OTHER_PLATFORM}$")
    continue()
  endif()
  add_executable(${name} ${f})
  target_link_libraries(${name} PRIVATE noxta_wrapper noxta_client benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    NOXTA_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    NOXTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endforeach()
