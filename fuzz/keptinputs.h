#pragma once

// The replay tests' side of the fuzz targets: the kept inputs of a target, its starting corpus (corpus/<target>/)
// and the inputs that once failed (crashes/<target>/), in name order (names starting with a dot are not inputs),
// and their run through the target's entry function.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tivora::fuzz {

inline std::vector<std::filesystem::path> keptInputs(const std::filesystem::path &root, const std::string &target)
{
    std::vector<std::filesystem::path> files;
    for (const char *folder : {"corpus", "crashes"}) {
        const std::filesystem::path dir = root / folder / target;
        if (!std::filesystem::is_directory(dir))
            continue;
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline std::vector<std::uint8_t> bytesOf(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs every kept input of the target through entry; a target without kept inputs fails the test.
inline void replayAll(const std::filesystem::path &root, const std::string &target,
                      void (*entry)(const std::uint8_t *, std::size_t))
{
    const auto files = keptInputs(root, target);
    ASSERT_FALSE(files.empty()) << "no kept inputs for " << target;
    for (const std::filesystem::path &file : files) {
        SCOPED_TRACE(file.string());
        const auto bytes = bytesOf(file);
        entry(bytes.data(), bytes.size());
    }
}

} // namespace tivora::fuzz
