# libFuzzer targets: one executable per fuzz/fuzz_*.cpp, built with clang.
# Every library of the tree is compiled with the fuzzer's coverage and the
# sanitizers (see NOXTA_FUZZ in the top-level file); only the targets link
# libFuzzer's main.
# They see fuzz/ itself and the public headers of the libraries they link.
file(MAKE_DIRECTORY ${NOXTA_STAGE}/fuzz)
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/fuzz ${NOXTA_STAGE}/fuzz/fuzz SYMBOLIC)
file(GLOB NOXTA_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/fuzz_*.cpp)
foreach(f ${NOXTA_FUZZ_SOURCES})
  get_filename_component(name ${f} NAME_WE)
  add_executable(${name} ${f})
  target_include_directories(${name} PRIVATE ${NOXTA_STAGE}/fuzz)
  target_link_libraries(${name} PRIVATE noxta_slotctl noxta_client noxta_wrapper noxta_records noxta_regex noxta_zip noxta_common)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endforeach()
