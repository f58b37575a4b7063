# Finds every system package the suite uses and names any that is missing.
find_package(PkgConfig)
set(_tivora_missing "")

macro(tivora_require_pkg var module debpkg)
    if(PKG_CONFIG_FOUND)
        pkg_check_modules(${var} QUIET IMPORTED_TARGET ${module})
    endif()
    if(NOT ${var}_FOUND)
        list(APPEND _tivora_missing "${module} (Debian package ${debpkg})")
    endif()
endmacro()

if(NOT PKG_CONFIG_FOUND)
    list(APPEND _tivora_missing "pkg-config (Debian package pkg-config)")
endif()
tivora_require_pkg(JSONCPP jsoncpp libjsoncpp-dev)
tivora_require_pkg(SQLCIPHER sqlcipher libsqlcipher-dev)
tivora_require_pkg(LIBCURL libcurl libcurl4-openssl-dev)
tivora_require_pkg(LIBCRYPTO libcrypto libssl-dev)
tivora_require_pkg(QRENCODE libqrencode libqrencode-dev)

find_path(ASIO_INCLUDE_DIR asio.hpp)
if(NOT ASIO_INCLUDE_DIR)
    list(APPEND _tivora_missing "standalone Asio (Debian package libasio-dev)")
endif()
# Debian ships cpp-httplib as a compiled library whose header must see the feature switches it
# was built with; its pkg-config file carries both.
tivora_require_pkg(CPPHTTPLIB cpp-httplib libcpp-httplib-dev)

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

find_package(Qt5 5.15 QUIET COMPONENTS Core Gui Widgets Network Sql Xml Qml Quick QuickWidgets QuickControls2 Svg QuickTest Test)
foreach(_c Core Gui Widgets Network Sql Xml Qml Quick QuickWidgets QuickControls2 Svg QuickTest Test)
    if(NOT Qt5${_c}_FOUND)
        list(APPEND _tivora_missing "Qt5${_c} (Debian packages qtbase5-dev qtdeclarative5-dev qtquickcontrols2-5-dev libqt5svg5-dev)")
    endif()
endforeach()

if(TIVORA_BUILD_TESTS)
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
        list(APPEND _tivora_missing "GoogleTest (Debian packages libgtest-dev libgmock-dev)")
    endif()
endif()

if(_tivora_missing)
    list(REMOVE_DUPLICATES _tivora_missing)
    string(REPLACE ";" "\n  " _list "${_tivora_missing}")
    message(FATAL_ERROR "Missing build dependencies:\n  ${_list}\nRun scripts/install-deps to install them.")
endif()

add_library(tivora_asio INTERFACE)
target_include_directories(tivora_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(tivora_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(tivora_asio INTERFACE Threads::Threads)

add_library(tivora_httplib INTERFACE)
target_link_libraries(tivora_httplib INTERFACE PkgConfig::CPPHTTPLIB Threads::Threads)
