# The windowless worksheet program that the process tests of this group run.
if(NOT TARGET kernel_host)
  add_executable(kernel_host ${CMAKE_CURRENT_LIST_DIR}/host/kernel_host.cpp)
  target_link_libraries(kernel_host PRIVATE nyralink)
  set_target_properties(kernel_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
