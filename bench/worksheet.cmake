# The worksheet production benchmark; include() from bench/CMakeLists.txt.
add_executable(worksheet_bench ${CMAKE_CURRENT_LIST_DIR}/worksheet_bench.cpp)
target_link_libraries(worksheet_bench PRIVATE worksheet)
