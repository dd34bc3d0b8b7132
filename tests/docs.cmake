# The manual pages and the shell completion, against the programs' own help.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()
set(qx_docs_environment "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false")
add_test(NAME test_man_qxprov COMMAND /bin/bash ${CMAKE_CURRENT_SOURCE_DIR}/docs/man.bash
    ${CMAKE_SOURCE_DIR}/docs/man/qxprov.1 $<TARGET_FILE:qxprov>)
add_test(NAME test_man_qxprov_cli COMMAND /bin/bash ${CMAKE_CURRENT_SOURCE_DIR}/docs/man.bash
    ${CMAKE_SOURCE_DIR}/docs/man/qxprov-cli.1 $<TARGET_FILE:qxprov-cli>
    scan networks status provision)
add_test(NAME test_completion_bash
    COMMAND /bin/bash ${CMAKE_CURRENT_SOURCE_DIR}/docs/completion.bash
    ${CMAKE_SOURCE_DIR}/packaging/completion/qxprov-cli.bash $<TARGET_FILE:qxprov-cli>)
set(qx_docs_tests test_man_qxprov test_man_qxprov_cli test_completion_bash)
# zsh is driven through a terminal and read until it goes quiet, which a sanitized program's
# slow start would cut short: the plain builds run it.
find_program(ZSH zsh)
if(ZSH AND NOT QXPROV_SANITIZE AND NOT QXPROV_TSAN)
    add_test(NAME test_completion_zsh
        COMMAND ${ZSH} -f ${CMAKE_CURRENT_SOURCE_DIR}/docs/completion.zsh
        ${CMAKE_SOURCE_DIR}/packaging/completion $<TARGET_FILE:qxprov-cli>)
    list(APPEND qx_docs_tests test_completion_zsh)
endif()
set_tests_properties(${qx_docs_tests} PROPERTIES
    TIMEOUT 60 SKIP_RETURN_CODE 77 ENVIRONMENT "${qx_docs_environment}")
