#pragma once

// Where the benchmarks keep their files: TIVORA_BENCH_DIR (scripts/bench sets build-bench/bench-data) or the current
// folder, and TIVORA_BENCH_RAMDIR for the runs on a RAM disk (default /dev/shm).

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tivora::bench {

// The named folder under the benchmarks' folder, made when missing.
inline std::string workFolder(const std::string &name)
{
    const char *root = std::getenv("TIVORA_BENCH_DIR");
    std::filesystem::path path = root && *root ? std::filesystem::path(root) : std::filesystem::current_path();
    path /= name;
    std::filesystem::create_directories(path);
    return path.string();
}

// The named folder on the RAM disk, made when missing; empty when there is no RAM disk.
inline std::string ramFolder(const std::string &name)
{
    const char *root = std::getenv("TIVORA_BENCH_RAMDIR");
    std::filesystem::path path = root && *root ? std::filesystem::path(root) : std::filesystem::path("/dev/shm");
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec))
        return {};
    path /= "tivora-bench-" + name;
    std::filesystem::create_directories(path, ec);
    return ec ? std::string() : path.string();
}

} // namespace tivora::bench
