# The plot tests write their requests as statements (the stand-in kernel's
# statement maker) and start small driver programs of their own, one program
# per behaviour, named as the link names drivers: oplot<device>.
set(TEST_LIBS nyralink okstatement)
if(NOT TARGET oplotrecord)
  foreach(device record refuse long early silent)
    add_executable(oplot${device} ${CMAKE_CURRENT_LIST_DIR}/drivers/test_driver.cpp)
    target_link_libraries(oplot${device} PRIVATE nyrabase)
    target_compile_definitions(oplot${device} PRIVATE DRIVER_MODE="${device}")
    set_target_properties(oplot${device} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/plotdrivers)
  endforeach()
endif()
