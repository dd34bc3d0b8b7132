# The Qt Bluetooth backend against a mock BlueZ on a private D-Bus bus (tests/mockbluez). Each
# test process starts itself again under the fixture script, which starts and stops the bus and
# the mock around it.
# Linux only: Qt reaches BlueZ over D-Bus there, and the fixture needs dbus-daemon and python3.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()
find_package(Qt6 REQUIRED COMPONENTS DBus)

qx_add_test(test_qtbluetooth
    SOURCES qtbluetooth/test_qtbluetooth.cpp qtbluetooth/MockBluez.h
    LIBS qxqtbluetooth qxmodels Qt6::DBus
    TIMEOUT 180)
target_compile_definitions(test_qtbluetooth PRIVATE
    QXPROV_MOCKBLUEZ_FIXTURE="${CMAKE_CURRENT_SOURCE_DIR}/mockbluez/fixture.py")
target_include_directories(test_qtbluetooth PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/qtbluetooth)

# The real window on the real backend, offscreen: against the mock, and once more without any bus
# (a machine without BlueZ), where only the no-adapter case runs.
qx_add_test(test_qtbluetooth_window
    SOURCES qtbluetooth/test_qtbluetooth_window.cpp qtbluetooth/MockBluez.h
    LIBS qxapp qxqtbluetooth Qt6::DBus
    TIMEOUT 180)
target_compile_definitions(test_qtbluetooth_window PRIVATE
    QXPROV_MOCKBLUEZ_FIXTURE="${CMAKE_CURRENT_SOURCE_DIR}/mockbluez/fixture.py")
target_include_directories(test_qtbluetooth_window PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/qtbluetooth)
add_test(NAME test_qtbluetooth_noadapter COMMAND test_qtbluetooth_window noAdapterStillOpensTheWindow)
set_tests_properties(test_qtbluetooth_noadapter PROPERTIES TIMEOUT 60
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;QXPROV_NO_BLUEZ=1")

# Not a test: measures the longest user-interface block while the watcher follows a crowded venue
# on the mock (build the target, then run build/tests/qtbluetooth_storm [devices rounds interval]).
add_executable(qtbluetooth_storm EXCLUDE_FROM_ALL qtbluetooth/storm.cpp qtbluetooth/MockBluez.h)
target_link_libraries(qtbluetooth_storm PRIVATE qxqtbluetooth Qt6::DBus)
target_compile_definitions(qtbluetooth_storm PRIVATE
    QXPROV_MOCKBLUEZ_FIXTURE="${CMAKE_CURRENT_SOURCE_DIR}/mockbluez/fixture.py")
