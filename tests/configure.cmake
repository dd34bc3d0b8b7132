qx_add_test(test_configure SOURCES test_configure.cpp ConfigureHarness.h LIBS qxpages qxsimulated)
