qx_add_test(test_language SOURCES test_language.cpp LIBS qxapp)
