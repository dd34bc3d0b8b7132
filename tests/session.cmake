qx_add_test(test_session SOURCES test_session.cpp LIBS qxprovisioning qxsimulated)
