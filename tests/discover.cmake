qx_add_test(test_device_entry
    SOURCES discover/test_device_entry.cpp discover/FakeRecord.h
    LIBS qxmodels)
target_include_directories(test_device_entry PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/discover)

qx_add_test(test_discover_page
    SOURCES discover/test_discover_page.cpp discover/ScriptedWatcher.h discover/FakeRecord.h
    LIBS qxpages qxsimulated)
target_include_directories(test_discover_page PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/discover)

qx_add_test(test_discovery_soak
    SOURCES discover/test_discovery_soak.cpp
    LIBS qxpages qxsimulated)
