qx_add_test(test_shell SOURCES test_shell.cpp LIBS qxapp)
add_test(NAME test_shell_scaled COMMAND test_shell windowFitsTheScreen)
set_tests_properties(test_shell_scaled PROPERTIES TIMEOUT 60
    ENVIRONMENT "${qxprov_test_environment};QT_SCALE_FACTOR=2")
