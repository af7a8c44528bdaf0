# CPU used by the program between losing its terminal and ending; include()
# from bench/CMakeLists.txt. Needs the tallora_fixture library (tests/e2e).
if(TARGET tallora_fixture)
  add_executable(hangup_bench ${CMAKE_CURRENT_LIST_DIR}/hangup_bench.cpp)
  target_link_libraries(hangup_bench PRIVATE tallora_fixture)
endif()
