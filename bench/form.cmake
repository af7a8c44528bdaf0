# The options form benchmark; include() from bench/CMakeLists.txt. Needs the
# e2e_harness library (tests/e2e) and the tallora program.
if(TARGET tallora AND TARGET e2e_harness)
  add_executable(form_bench ${CMAKE_CURRENT_LIST_DIR}/form_bench.cpp)
  target_link_libraries(form_bench PRIVATE e2e_harness)
  e2e_use_tallora(form_bench)
endif()
