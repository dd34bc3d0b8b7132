# The Qt Bluetooth backend against a mock BlueZ on a private D-Bus bus (tests/mockbluez). Each
# test process starts itself again under the fixture script, which starts and stops the bus and
# the mock around it.
find_package(Qt6 REQUIRED COMPONENTS DBus)

qx_add_test(test_qtbluetooth
    SOURCES qtbluetooth/test_qtbluetooth.cpp qtbluetooth/MockBluez.h
    LIBS qxqtbluetooth Qt6::DBus
    TIMEOUT 180)
target_compile_definitions(test_qtbluetooth PRIVATE
    QXPROV_MOCKBLUEZ_FIXTURE="${CMAKE_CURRENT_SOURCE_DIR}/mockbluez/fixture.py")
target_include_directories(test_qtbluetooth PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/qtbluetooth)
