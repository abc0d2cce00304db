# SPDX-License-Identifier: MIT
# A line slowed to a serial line's pace; plain C++, so that the benchmarks,
# which link no GoogleTest, use it as the tests do. Included by both.
if(NOT TARGET oxa_paced_line)
  find_package(Threads REQUIRED)
  add_library(oxa_paced_line STATIC ${CMAKE_CURRENT_LIST_DIR}/PacedLine.cpp ${CMAKE_CURRENT_LIST_DIR}/PacedLine.h)
  target_include_directories(oxa_paced_line PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(oxa_paced_line PUBLIC Threads::Threads util)
  oxa_warnings(oxa_paced_line)
endif()
