# The command line. test_cli runs the executable itself, as scripts do.
qx_add_test(test_fleet SOURCES cli/test_fleet.cpp LIBS qxcli qxsimulated)

qx_add_test(test_cli SOURCES cli/test_cli.cpp cli/CliProcess.h LIBS Qt6::Core)
target_compile_definitions(test_cli PRIVATE QXPROV_CLI="$<TARGET_FILE:qxprov-cli>")
add_dependencies(test_cli qxprov-cli)

# A terminal, signals and pipes, as on Linux.
if(NOT WIN32)
    qx_add_test(test_cli_posix SOURCES cli/test_cli_posix.cpp cli/CliProcess.h LIBS Qt6::Core)
    target_compile_definitions(test_cli_posix PRIVATE QXPROV_CLI="$<TARGET_FILE:qxprov-cli>")
    add_dependencies(test_cli_posix qxprov-cli)
endif()

# The same executable on the real backend, against the mock BlueZ (Linux only, as its suites).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_package(Qt6 REQUIRED COMPONENTS DBus)
    qx_add_test(test_cli_bluez SOURCES cli/test_cli_bluez.cpp cli/CliProcess.h
        LIBS Qt6::Core Qt6::DBus TIMEOUT 180)
    target_compile_definitions(test_cli_bluez PRIVATE
        QXPROV_CLI="$<TARGET_FILE:qxprov-cli>"
        QXPROV_MOCKBLUEZ_FIXTURE="${CMAKE_CURRENT_SOURCE_DIR}/mockbluez/fixture.py")
    target_include_directories(test_cli_bluez PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/qtbluetooth)
    add_dependencies(test_cli_bluez qxprov-cli)
endif()

qx_add_test(test_cli_text SOURCES cli/test_cli_text.cpp LIBS qxcli)

qx_add_test(test_cli_checks SOURCES cli/test_cli_checks.cpp cli/CliProcess.h LIBS Qt6::Core)
target_compile_definitions(test_cli_checks PRIVATE QXPROV_CLI="$<TARGET_FILE:qxprov-cli>")
add_dependencies(test_cli_checks qxprov-cli)
