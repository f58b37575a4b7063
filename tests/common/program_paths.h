#pragma once

// Files of the build and the checkout that a test opens are given to it as paths relative to its program's folder
// (tivora_path_from_program in CMake): a compiled test then holds no checkout's folder, and the compiler cache serves
// it to a clone in another folder.

#include <filesystem>
#include <string>
#include <system_error>

namespace tivora::test {

// The absolute path of <relative>, taken from the folder of the running program.
inline std::string besideProgram(const char *relative)
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (program.parent_path() / relative).lexically_normal().string();
}

} // namespace tivora::test
