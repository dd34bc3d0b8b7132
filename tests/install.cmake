# Installs into a prefix of its own and checks what landed, as a packager would: the Linux layout
# with the backend's module (scripts/build-windows installs and runs the Windows package).
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT QXPROV_QTBLUETOOTH)
    return()
endif()
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
find_program(APPSTREAMCLI appstreamcli REQUIRED)
add_test(NAME test_install COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-root
    -DAPP_ID=${QXPROV_APP_ID}
    -DVERSION=${PROJECT_VERSION}
    -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
    "-DICON_SIZES=${QXPROV_ICON_SIZES}"
    -DWITH_CLI=$<TARGET_EXISTS:qxprov-cli>
    -DBACKEND_MODULE=$<TARGET_FILE_NAME:qxprov-qtbluetooth>
    -DDESKTOP_FILE_VALIDATE=${DESKTOP_FILE_VALIDATE}
    -DAPPSTREAMCLI=${APPSTREAMCLI}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install/check-install.cmake)
set_tests_properties(test_install PROPERTIES TIMEOUT 120)
