# cmake -P: installs BUILD_DIR into PREFIX and checks the result. See tests/install.cmake.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(desktop ${PREFIX}/share/applications/${APP_ID}.desktop)
set(metainfo ${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml)
set(expected bin/qxprov ${LIBDIR}/qxprov/qxprov-qtbluetooth.so share/doc/qxprov/copyright
    share/doc/qxprov/changelog.gz share/man/man1/qxprov.1.gz
    share/icons/hicolor/scalable/apps/${APP_ID}.svg)
if(WITH_CLI)
    list(APPEND expected bin/qxprov-cli share/man/man1/qxprov-cli.1.gz
        share/bash-completion/completions/qxprov-cli share/zsh/vendor-completions/_qxprov-cli)
endif()
foreach(size ${ICON_SIZES})
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
endforeach()
set(missing)
foreach(file ${desktop} ${metainfo})
    if(NOT EXISTS ${file})
        list(APPEND missing ${file})
    endif()
endforeach()
foreach(file ${expected})
    if(NOT EXISTS ${PREFIX}/${file})
        list(APPEND missing ${file})
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "not installed: ${missing}")
endif()

foreach(check "${DESKTOP_FILE_VALIDATE};${desktop}"
        "${APPSTREAMCLI};validate;--no-net;--pedantic;${metainfo}")
    execute_process(COMMAND ${check} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out
        TIMEOUT 30)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${check}:\n${out}")
    endif()
endforeach()

# The entry must start what was installed and name an icon that was installed.
file(STRINGS ${desktop} exec REGEX "^Exec=")
file(STRINGS ${desktop} icon REGEX "^Icon=")
foreach(line ${exec})
    string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" program "${line}")
    if(NOT EXISTS ${PREFIX}/bin/${program})
        message(FATAL_ERROR "the desktop entry starts ${program}, which is not installed")
    endif()
endforeach()
if(NOT icon STREQUAL "Icon=${APP_ID}")
    message(FATAL_ERROR "the desktop entry names the icon '${icon}', not ${APP_ID}")
endif()
file(READ ${metainfo} component)
if(NOT component MATCHES "<release version=\"${VERSION}\"")
    message(FATAL_ERROR "the metadata does not list release ${VERSION}")
endif()

# The installed binary runs from its new place.
execute_process(COMMAND ${PREFIX}/bin/qxprov --version RESULT_VARIABLE result OUTPUT_VARIABLE out
    TIMEOUT 30)
if(NOT result EQUAL 0 OR NOT out MATCHES "qxprov ${VERSION}")
    message(FATAL_ERROR "installed qxprov --version: ${result} ${out}")
endif()

# It finds the real backend's module in its library folder (it loads it only without --simulate).
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
    QXPROV_EXIT_AT_FIRST_PAINT=1 ${PREFIX}/bin/qxprov
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "mapped [^\n]*/${LIBDIR}/qxprov/qxprov-qtbluetooth.so")
    message(FATAL_ERROR "installed qxprov did not load its Bluetooth module: ${result} ${err}")
endif()
