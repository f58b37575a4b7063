# Build options shared by every target.
option(TIVORA_BUILD_TESTS "Build the test suites" ON)
option(TIVORA_SANITIZE "Build with the address and undefined-behaviour sanitizers" OFF)
option(TIVORA_TSAN "Build with the thread sanitizer (scripts/tsan)" OFF)
option(TIVORA_FUZZ "Build the fuzz targets in fuzz/ with clang's libFuzzer (turns TIVORA_SANITIZE on; scripts/fuzz)" OFF)
set(TIVORA_WARNINGS_AS_ERRORS_DEFAULT OFF)
if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT "$ENV{CI}" STREQUAL "false")
    set(TIVORA_WARNINGS_AS_ERRORS_DEFAULT ON)
endif()
option(TIVORA_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ${TIVORA_WARNINGS_AS_ERRORS_DEFAULT})

if(TIVORA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TIVORA_FUZZ needs clang and libFuzzer: configure with CC=clang CXX=clang++ "
                            "(scripts/fuzz does, after installing scripts/fuzz-packages.txt)")
    endif()
    set(TIVORA_SANITIZE ON CACHE BOOL "Build with the address and undefined-behaviour sanitizers" FORCE)
endif()
if(TIVORA_TSAN AND TIVORA_SANITIZE)
    message(FATAL_ERROR "TIVORA_TSAN and TIVORA_SANITIZE cannot be combined: use one build folder for each")
endif()

add_library(tivora_compile_options INTERFACE)
target_compile_options(tivora_compile_options INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(TIVORA_WARNINGS_AS_ERRORS)
    target_compile_options(tivora_compile_options INTERFACE -Werror)
endif()
if(TIVORA_SANITIZE)
    target_compile_options(tivora_compile_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(tivora_compile_options INTERFACE -fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # With the sanitizers GCC 12 warns of uninitialised values inside <regex> that are not there.
        target_compile_options(tivora_compile_options INTERFACE -Wno-maybe-uninitialized)
    endif()
endif()
if(TIVORA_TSAN)
    target_compile_options(tivora_compile_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(tivora_compile_options INTERFACE -fsanitize=thread)
endif()
if(TIVORA_FUZZ)
    # Coverage for libFuzzer in every library the fuzz targets reach; the targets themselves link the fuzzer.
    target_compile_options(tivora_compile_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# LLVM's linker links the test programs in a fifth of the time the default linker takes.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TIVORA_HAVE_LLD)
if(TIVORA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# A clone in another folder reuses what the compiler cache holds from this checkout (CCACHE_BASEDIR): nothing a
# unit compiles to may hold the checkout's folder. __FILE__ names a file relative to the checkout (the unity units
# include their sources by absolute path, and the test library's assertions and the log records expand __FILE__),
# and rcc leaves out the files' modification times (a clone's files are as old as the clone).
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
set(CMAKE_AUTORCC_OPTIONS --format-version 1)
