qx_add_test(test_startup SOURCES test_startup.cpp LIBS Qt6::Core)
add_dependencies(test_startup qxprov)
target_compile_definitions(test_startup PRIVATE
    QXPROV_BINARY="$<TARGET_FILE:qxprov>" QXPROV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
