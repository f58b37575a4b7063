// The engine library keeps off every SQLite symbol: it neither imports nor exports one, so a host that also
// loads the system SQLite never mixes the two libraries.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "program_paths.h"

#ifndef BIMSDK_LIBRARY_FILE
#error "BIMSDK_LIBRARY_FILE must name the built engine library"
#endif

namespace {

std::vector<std::string> dynamicSymbols(const std::string &library)
{
    std::vector<std::string> lines;
    const std::string command = "nm -D --format=posix '" + library + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pipe))
        lines.emplace_back(buffer);
    ::pclose(pipe);
    return lines;
}

} // namespace

TEST(DatabaseSymbolsTest, EngineLibraryNeitherImportsNorExportsSqlite)
{
    const std::string library = tivora::test::besideProgram(BIMSDK_LIBRARY_FILE);
    const std::vector<std::string> symbols = dynamicSymbols(library);
    ASSERT_GT(symbols.size(), 10u) << "nm listed nothing for " << library;
    bool sawDlopen = false;
    for (const std::string &line : symbols) {
        EXPECT_EQ(std::string::npos, line.find("sqlite3_")) << line;
        sawDlopen = sawDlopen || line.rfind("dlopen", 0) == 0;
    }
    EXPECT_TRUE(sawDlopen) << "the library loads SQLCipher at run time";
}
