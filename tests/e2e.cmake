qx_add_test(test_e2e SOURCES test_e2e.cpp LIBS qxapp)
