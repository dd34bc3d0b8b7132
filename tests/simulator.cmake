qx_add_test(test_simulator SOURCES test_simulator.cpp LIBS qxsimulated Qt6::Gui)
