qx_add_test(test_diagnostics SOURCES test_diagnostics.cpp
    LIBS qxdiagnostics qxprovisioning qxsimulated)
