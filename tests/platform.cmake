qx_add_test(test_platform SOURCES test_platform.cpp LIBS qxplatform)
