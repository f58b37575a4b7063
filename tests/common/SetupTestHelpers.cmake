# Test helpers of the setup programs' suites, on the suite's display and QML helpers (cmake/TivoraTargets.cmake).
include_guard(GLOBAL)

# tivora_setup_add_ui_test(<name> SOURCES ... LIBS ...): one GoogleTest program, run as one test on a
# private virtual X display (tests/common/private-display.sh) so that its windows are real.
function(tivora_setup_add_ui_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tivora_qt_gui_test_main tivora_compile_options GTest::gtest)
    tivora_add_xvfb_test(${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK xvfb)
endfunction()

# tivora_setup_add_qmllint_test(<name> <qml files>...)
function(tivora_setup_add_qmllint_test name)
    tivora_add_qmllint(${name} FILES ${ARGN})
endfunction()
