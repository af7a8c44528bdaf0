# The options form benchmark; include() from bench/CMakeLists.txt. Needs the
# tallora_fixture library (tests/e2e), which starts the tallora program.
if(TARGET tallora_fixture)
  add_executable(form_bench ${CMAKE_CURRENT_LIST_DIR}/form_bench.cpp)
  target_link_libraries(form_bench PRIVATE tallora_fixture)
endif()
