# Cross-built for Windows: programs run at build and test time go through Wine (cmake/wine-run.in),
# with Qt's DLLs and the compiler's runtime on Wine's path.
find_program(QXPROV_WINE64 wine64 PATHS /usr/lib/wine REQUIRED)
find_program(QXPROV_WINESERVER wineserver PATHS /usr/lib/wine REQUIRED)

get_filename_component(qxprov_qt_bin "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" ABSOLUTE)
set(QXPROV_WINDOWS_DLL_DIRS ${qxprov_qt_bin})
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(dir ${path} DIRECTORY)
    list(APPEND QXPROV_WINDOWS_DLL_DIRS ${dir})
endforeach()
list(REMOVE_DUPLICATES QXPROV_WINDOWS_DLL_DIRS)
set(qxprov_wine_path)
foreach(dir ${QXPROV_WINDOWS_DLL_DIRS})
    list(APPEND qxprov_wine_path "Z:${dir}")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
