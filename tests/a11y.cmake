# The real window over the Linux accessibility bus, as a screen reader meets it: Xvfb, a private
# session bus, at-spi-bus-launcher, qxprov on xcb with accessibility on, and an AT-SPI client in
# Debian's python3 (tests/a11y). A case that cannot start a piece of that desktop is skipped.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()
foreach(case password flow venue)
    add_test(NAME a11y_${case}
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/a11y/suite.py
                --app $<TARGET_FILE:qxprov> ${case})
    set_tests_properties(a11y_${case} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
        ENVIRONMENT "QT_LOGGING_RULES=qt.qpa.*=false")
endforeach()
