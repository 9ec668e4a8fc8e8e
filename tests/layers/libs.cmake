# The layer checks: two small programs that must link with the lower layers
# alone, and probes that show a lower layer cannot name a higher one's header.
if(NOT TARGET stream_only)
  add_executable(stream_only ${CMAKE_CURRENT_LIST_DIR}/stream_only.cpp)
  target_link_libraries(stream_only PRIVATE nyrabase)
  add_executable(lineprint_only ${CMAKE_CURRENT_LIST_DIR}/lineprint_only.cpp)
  target_link_libraries(lineprint_only PRIVATE nyraprint)
  set_target_properties(stream_only lineprint_only PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

  # layer_probe_<layer>_<header>: one file that includes the header, compiled
  # as a file of that layer.  Built only by tests/layers/direction_test.sh.
  foreach(probe "base;nyrabase;dag.h" "base;nyrabase;format.h" "base;nyrabase;kernel.h"
                "print;nyraprint;format.h" "print;nyraprint;kernel.h")
    list(GET probe 0 layer)
    list(GET probe 1 lib)
    list(GET probe 2 header)
    string(REPLACE ".h" "" stem ${header})
    set(src ${CMAKE_BINARY_DIR}/layer_probes/${layer}_${stem}.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "#include \"${header}\"\n")
    add_library(layer_probe_${layer}_${stem} OBJECT EXCLUDE_FROM_ALL ${src})
    target_link_libraries(layer_probe_${layer}_${stem} PRIVATE ${lib})
  endforeach()
endif()
