# Test helpers of the setup programs' suites: a test on a virtual X display and a lint of QML files.
include_guard(GLOBAL)

find_program(TIVORA_XVFB_RUN xvfb-run)
find_program(TIVORA_QMLLINT qmllint)

# tivora_setup_add_ui_test(<name> SOURCES ... LIBS ...): one GoogleTest program, run as one test on a
# virtual X display (xvfb-run) so that its windows are real; offscreen where xvfb-run is missing.
function(tivora_setup_add_ui_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tivora_qt_gui_test_main tivora_compile_options GTest::gtest)
    if(TIVORA_XVFB_RUN)
        add_test(NAME ${name} COMMAND ${TIVORA_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
        set(_platform xcb)
    else()
        add_test(NAME ${name} COMMAND ${name})
        set(_platform offscreen)
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=${_platform};LC_ALL=C.UTF-8" TIMEOUT 180 RESOURCE_LOCK xvfb)
endfunction()

# tivora_setup_add_qmllint_test(<name> <qml files>...)
function(tivora_setup_add_qmllint_test name)
    if(TIVORA_QMLLINT)
        add_test(NAME ${name} COMMAND ${TIVORA_QMLLINT} ${ARGN})
    endif()
endfunction()
