// The log against plain stdio: TivoraLog::log writing 200,000 records until all of them are in the debug file,
// and fprintf of the same lines to a buffered file in the same folder.

#include "benchfigures.h"
#include "benchfolders.h"

#include "log/tivoralog.h"
#include "tivorainfrastructure.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRecords = 200000;
constexpr int kLine = 192;
const char *const kFile = "src/conversation/conversationservice.cpp";
const char *const kFunction = "ConversationService::slot_addNewMessage";
const char *const kTitle = "apid_10000";

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Bytes written by fprintf of the records' lines; the same length as the log's lines (the time stamp and the
// run identifier have fixed widths).
std::uintmax_t writeWithFprintf(const std::string &path, double &elapsed)
{
    const auto start = Clock::now();
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (!file)
        return 0;
    for (int i = 0; i < kRecords; ++i) {
        std::fprintf(file,
                     "{\"type\": \"%s\",\"logText\": \"%s:%sline:%dtype:%dversion:%stitle:%slog:bench record %d\","
                     "\"logTime\": \"%s\",\"clientGuid\": \"%s\",\"clientVersion\": \"%s\",\"osIsWin64\": \"%s\"}\r\n",
                     "info", kFile, kFunction, kLine, 0, TIVORA_LOG_CLIENT_VERSION, kTitle, i, "[20240315_093005123]",
                     "{00000000-0000-0000-0000-000000000000}", TIVORA_LOG_CLIENT_VERSION, "false");
    }
    std::fclose(file);
    elapsed = seconds(Clock::now() - start);
    std::error_code ec;
    return std::filesystem::file_size(path, ec);
}

// The debug file the log writes to (there is one: the folder is fresh and nothing rotates).
std::string debugFile(const QString &folder)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("debug_*")}, QDir::Files, QDir::Name);
    return names.isEmpty() ? std::string() : (folder + QLatin1Char('/') + names.last()).toStdString();
}

std::uintmax_t sizeOf(const std::string &path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

// Waits until the file holds `size` bytes; false when it stops growing for five seconds first.
bool waitForSize(const std::string &path, std::uintmax_t size)
{
    std::uintmax_t last = 0;
    auto lastGrowth = Clock::now();
    for (;;) {
        const std::uintmax_t now = sizeOf(path);
        if (now >= size)
            return true;
        if (now != last) {
            last = now;
            lastGrowth = Clock::now();
        } else if (Clock::now() - lastGrowth > 5s) {
            return false;
        }
        std::this_thread::sleep_for(200us);
    }
}

// Starts the log once per process in a fresh folder and returns its debug file; empty when it wrote none.
std::string startLog()
{
    static const std::string path = [] {
        // A fresh folder: the run's debug file is then the only one.
        std::filesystem::remove_all(tivora::bench::workFolder("log"));
        const std::string root = tivora::bench::workFolder("log");
        TivoraInfrastructure::setCacheDataPath(QString::fromStdString(root));
        Account account;
        account.userId = QStringLiteral("bench");
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        const QString folder = TivoraInfrastructure::getLogPath() + QStringLiteral("/bench/Log");

        TivoraLog *log = TivoraLog::instance();
        log->logStart();
        log->log(kFile, kFunction, kLine, TivoraLog::Info, QStringLiteral("-"), QStringLiteral("-"),
                 QStringLiteral(TIVORA_LOG_CLIENT_VERSION), QString::fromLatin1(kTitle), QStringLiteral("warm-up"));
        const auto opened = Clock::now();
        std::string file;
        while ((file = debugFile(folder)).empty() || sizeOf(file) == 0) {
            if (Clock::now() - opened > 10s)
                return std::string();
            std::this_thread::sleep_for(1ms);
        }
        return file;
    }();
    return path;
}

void BM_Log(benchmark::State &state)
{
    const std::string path = startLog();
    if (path.empty()) {
        state.SkipWithError("the log wrote no file");
        return;
    }
    const std::string root = tivora::bench::workFolder("log");
    TivoraLog *log = TivoraLog::instance();

    for (auto _ : state) {
        double fprintfSeconds = 0;
        const std::uintmax_t bytes = writeWithFprintf(root + "/fprintf.log", fprintfSeconds);

        const std::uintmax_t before = sizeOf(path);
        const auto start = Clock::now();
        for (int i = 0; i < kRecords; ++i) {
            log->log(kFile, kFunction, kLine, TivoraLog::Info, QStringLiteral("-"), QStringLiteral("-"),
                     QStringLiteral(TIVORA_LOG_CLIENT_VERSION), QString::fromLatin1(kTitle),
                     QStringLiteral("bench record ") + QString::number(i));
        }
        const double callSeconds = seconds(Clock::now() - start);
        if (!waitForSize(path, before + bytes)) {
            state.SkipWithError("records were lost (the queue was full or the file could not be written)");
            return;
        }
        const double logSeconds = seconds(Clock::now() - start);
        if (sizeOf(path) != before + bytes) {
            state.SkipWithError("the log's lines differ in length from fprintf's");
            return;
        }
        state.SetIterationTime(logSeconds);
        tivora::bench::addSample({"log", "records/s", "fprintf", ">= 0.25 x ref",
                                  [](const tivora::bench::Sample &s) { return s.value >= 0.25 * s.reference; }},
                                 {kRecords / logSeconds, kRecords / fprintfSeconds});
        tivora::bench::addNote("log", "calls alone: " + tivora::bench::withThousands(kRecords / callSeconds) +
                                          " records/s on the calling thread (last run)");
    }
}
BENCHMARK(BM_Log)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return tivora::bench::runBenchmarks(argc, argv);
}
