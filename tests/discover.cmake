qx_add_test(test_device_entry
    SOURCES discover/test_device_entry.cpp discover/FakeRecord.h
    LIBS qxmodels)
target_include_directories(test_device_entry PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/discover)
