# Helpers that give every deliverable the same shape:
#   an object library <name>_objects (linked by the tests, so they reach internal classes),
#   the shared library <name> built from it, and the alias Tivora::<name>.
include(GoogleTest OPTIONAL)

# tivora_collect_sources(<out-var> <dir>...): .cpp/.h files below the folders, sorted.
function(tivora_collect_sources out)
    set(_all "")
    foreach(_dir IN LISTS ARGN)
        file(GLOB_RECURSE _found CONFIGURE_DEPENDS "${_dir}/*.cpp" "${_dir}/*.h")
        list(APPEND _all ${_found})
    endforeach()
    list(SORT _all)
    set(${out} ${_all} PARENT_SCOPE)
endfunction()

# tivora_add_shared_library(<name> SOURCES ... [EXPORT_DEFINE <macro>] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(tivora_add_shared_library name)
    cmake_parse_arguments(ARG "" "EXPORT_DEFINE" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INCLUDE_DIRS" ${ARGN})
    add_library(${name}_objects OBJECT ${ARG_SOURCES})
    tivora_unity_build(${name}_objects)
    target_include_directories(${name}_objects PUBLIC ${ARG_INCLUDE_DIRS})
    target_link_libraries(${name}_objects PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE tivora_compile_options ${ARG_PRIVATE_LIBS})
    if(ARG_EXPORT_DEFINE)
        target_compile_definitions(${name}_objects PRIVATE ${ARG_EXPORT_DEFINE})
    endif()
    add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE_DIRS})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS} tivora_compile_options)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name} VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    add_library(Tivora::${name} ALIAS ${name})
endfunction()

# tivora_path_from_program(<out> <absolute path>): the path relative to the folder of the programs the current
# folder builds, for a test to take from its own program's folder (tests/common/program_paths.h); a compiled test
# holding an absolute path would miss the compiler cache in every other clone.
function(tivora_path_from_program out path)
    file(RELATIVE_PATH _relative ${CMAKE_CURRENT_BINARY_DIR} ${path})
    if(_relative STREQUAL "")
        set(_relative .)
    endif()
    set(${out} ${_relative} PARENT_SCOPE)
endfunction()

# tivora_target_file_from_program(<out> <target>): the built file of <target>, relative as above.
function(tivora_target_file_from_program out target)
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
        get_target_property(_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
    else()
        get_target_property(_dir ${target} LIBRARY_OUTPUT_DIRECTORY)
    endif()
    if(NOT _dir)
        get_target_property(_dir ${target} BINARY_DIR)
    endif()
    tivora_path_from_program(_relative ${_dir})
    set(${out} "${_relative}/$<TARGET_FILE_NAME:${target}>" PARENT_SCOPE)
endfunction()

# tivora_use_program_heap(<program>): the program allocates with jemalloc instead of the C library's allocator.
# The suite's threads hand what they make to one another (the network thread's packets to the receive queue, every
# thread's records to the log's writer, the engine's pages to the GUI thread); freed on another thread than the
# one that made it, a block of the C library's allocator waits on its maker's heap lock, which in a burst of
# messages made the IM library's receiving threads take turns. The sanitizer builds keep their own allocator.
function(tivora_use_program_heap program)
    if(TIVORA_SANITIZE OR TIVORA_TSAN)
        return()
    endif()
    # Linked even though the program calls none of its functions by name: its malloc and free replace the C
    # library's for the whole process.
    target_link_libraries(${program} PRIVATE "-Wl,--push-state,--no-as-needed" PkgConfig::JEMALLOC
                                             "-Wl,--pop-state")
endfunction()

# The environment of every test that runs on the offscreen platform.
set(TIVORA_OFFSCREEN_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
# Tests that need a real display (OpenGL effects such as OpacityMask, window activation, screenshots) run on a
# private Xvfb display of their own (tests/common/private-display.sh) on the xcb platform, with Mesa's software
# OpenGL.
set(TIVORA_XVFB_TEST_ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1;LC_ALL=C.UTF-8")

# The command prefix that runs a program on a private X server (a free display is chosen for each run).
function(tivora_xvfb_command out)
    set(${out} ${TIVORA_BASH} ${PROJECT_SOURCE_DIR}/tests/common/private-display.sh PARENT_SCOPE)
endfunction()

# tivora_add_gtest(<name> SOURCES ... LIBS ... [QT | QT_GUI | QT_WIDGETS] [XVFB] [LABELS <label>...])
# One executable; each of its tests runs as its own ctest entry, so process-wide state never leaks.
# Tests run on the offscreen platform; with XVFB each runs on a private display instead (see tivora_add_xvfb_test).
function(tivora_add_gtest name)
    cmake_parse_arguments(ARG "QT;QT_GUI;QT_WIDGETS;XVFB" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tivora_compile_options GTest::gmock GTest::gtest)
    if(TIVORA_SANITIZE)
        # The sanitizers' static data is millions of pointers; in a position-independent program each is relocated
        # when a process starts, which doubles the start of every test.
        target_link_options(${name} PRIVATE -no-pie)
    endif()
    if(ARG_QT_WIDGETS)
        target_link_libraries(${name} PRIVATE tivora_qt_widgets_test_main)
    elseif(ARG_QT_GUI)
        target_link_libraries(${name} PRIVATE tivora_qt_gui_test_main)
    elseif(ARG_QT)
        target_link_libraries(${name} PRIVATE tivora_qt_test_main)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    set(_environment ${TIVORA_OFFSCREEN_TEST_ENVIRONMENT})
    set(_labels ${ARG_LABELS})
    # A hang guard, not a verdict: a window test on the engine and the peers takes up to two minutes on a loaded
    # machine.
    set(_timeout 120)
    if(ARG_XVFB)
        set(_timeout 240)
        # Discovery and every run go through the emulator command.
        tivora_xvfb_command(_xvfb)
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${_xvfb}")
        set(_environment ${TIVORA_XVFB_TEST_ENVIRONMENT})
        set(_labels display)
    endif()
    # Listed when ctest reads the tests, not as a step of the build: two window-test programs listing their tests
    # at once through their X servers on a loaded machine once ran past the bound and stopped the build. The
    # list is made again only when the program is newer than it; the bound is a hang guard for that moment.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300)
    # The discovered tests' properties are set by a script of their own that ctest reads after the discovered
    # list: gtest_discover_tests would pass a list value (the environment) on as separate arguments, and every
    # property after it would be lost.
    set(_properties "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    file(WRITE "${_properties}"
         "foreach(_test IN LISTS ${name}_TESTS)\n"
         "    set_tests_properties(\"\${_test}\" PROPERTIES ENVIRONMENT [==[${_environment}]==] TIMEOUT ${_timeout}"
         " LABELS [==[${_labels}]==])\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_properties}")
endfunction()

# tivora_add_xvfb_test(<name> COMMAND <program or target> [args...] [ENVIRONMENT <VAR=value>...]
#                      [WORKING_DIRECTORY <dir>] [TIMEOUT <seconds>] [LABELS <label>...])
# One ctest entry running the command on a private Xvfb display on the xcb platform with Mesa's software OpenGL.
# Usable from any folder: for a QtQuickTest runner, a program under test or a test script.
# tivora_unity_build(<target>...): the targets compile their sources eight to a unit, so the headers every file
# includes (Qt's, the standard library's, GoogleTest's and the fixtures' inline code) are compiled once per unit
# instead of once per file. A file with definitions of its own stays a unit of its own; helpers of one name in two
# files' anonymous namespaces (or two files' static functions) must be named apart or shared.
function(tivora_unity_build)
    foreach(_target IN LISTS ARGN)
        set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # In a unit every source is an included file, so GCC takes each file's types in an anonymous namespace
        # for types of a header that other files could define again; each is still defined once in the program.
        target_compile_options(${_target} PRIVATE -Wno-subobject-linkage)
    endforeach()
endfunction()

function(tivora_add_xvfb_test name)
    cmake_parse_arguments(ARG "" "WORKING_DIRECTORY;TIMEOUT" "COMMAND;ENVIRONMENT;LABELS" ${ARGN})
    if(NOT ARG_COMMAND)
        message(FATAL_ERROR "tivora_add_xvfb_test(${name}): COMMAND is required")
    endif()
    list(GET ARG_COMMAND 0 _program)
    list(REMOVE_AT ARG_COMMAND 0)
    if(TARGET ${_program})
        set(_program $<TARGET_FILE:${_program}>)
    endif()
    if(NOT ARG_WORKING_DIRECTORY)
        set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 180)
    endif()
    tivora_xvfb_command(_xvfb)
    add_test(NAME ${name} COMMAND ${_xvfb} ${_program} ${ARG_COMMAND} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
    set(_environment ${TIVORA_XVFB_TEST_ENVIRONMENT} ${ARG_ENVIRONMENT})
    set(_labels display ${ARG_LABELS})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_environment}" TIMEOUT ${ARG_TIMEOUT} LABELS "${_labels}")
endfunction()

# tivora_add_quick_test(<name> SETUP <source.cpp> QML_DIR <dir> [LIBS ...] [ENVIRONMENT ...])
# A QtQuickTest runner: SETUP holds QUICK_TEST_MAIN_WITH_SETUP with the registrations the QML needs; every
# tst_*.qml file in QML_DIR runs, under Xvfb.
function(tivora_add_quick_test name)
    cmake_parse_arguments(ARG "" "SETUP;QML_DIR" "LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SETUP})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::QuickTest Qt5::Quick Qt5::Qml tivora_compile_options)
    tivora_path_from_program(_qml_dir ${ARG_QML_DIR})
    target_compile_definitions(${name} PRIVATE QUICK_TEST_SOURCE_DIR="${_qml_dir}")
    tivora_add_xvfb_test(${name} COMMAND ${name} -input ${ARG_QML_DIR} ENVIRONMENT ${ARG_ENVIRONMENT} LABELS qml)
endfunction()

# tivora_add_qmllint(<name> FILES <.qml or .js file>...)
# One ctest entry running qmllint over the files; it fails on the first file that does not parse.
function(tivora_add_qmllint name)
    cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
    if(NOT ARG_FILES)
        message(FATAL_ERROR "tivora_add_qmllint(${name}): no FILES given")
    endif()
    add_test(NAME ${name} COMMAND ${TIVORA_QMLLINT} ${ARG_FILES})
    set_tests_properties(${name} PROPERTIES LABELS qml TIMEOUT 120)
endfunction()

# tivora_add_gtests_from_folder(<prefix> <dir> LIBS ... [QT | QT_GUI | QT_WIDGETS] [XVFB] [EXTRA_SOURCES ...]):
# one executable, <prefix>_tests, from every *_test.cpp in the folder. Its tests still run one per ctest entry (one
# process each); a single program per folder keeps the build small, since each program links the whole library under
# test (several gigabytes over a folder of separate programs, most of all with the sanitizers).
# Every test carries the prefix as a label (display tests: "display"), so ctest -L picks one deliverable's tests.
function(tivora_add_gtests_from_folder prefix dir)
    cmake_parse_arguments(ARG "QT;QT_GUI;QT_WIDGETS;XVFB" "" "LIBS;EXTRA_SOURCES" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS "${dir}/*_test.cpp")
    list(SORT _tests)
    if(NOT _tests)
        return()
    endif()
    set(_flags "")
    foreach(_flag QT QT_GUI QT_WIDGETS XVFB)
        if(ARG_${_flag})
            list(APPEND _flags ${_flag})
        endif()
    endforeach()
    tivora_add_gtest(${prefix}_tests ${_flags} SOURCES ${_tests} ${ARG_EXTRA_SOURCES} LIBS ${ARG_LIBS}
                     LABELS ${prefix})
endfunction()
