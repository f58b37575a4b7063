#pragma once

// The figures the benchmarks report: each benchmark run adds samples (one per repetition) to a named figure,
// and the program ends by printing one table row per figure with the median of its samples, the ratio to its
// reference and whether the target is met. Google Benchmark only drives the runs; its own rows go to the file
// named by --benchmark_out.

#include <functional>
#include <string>
#include <vector>

namespace tivora::bench {

struct Sample
{
    double value = 0;     // the measured figure (a rate, a time), higher or lower is better as the target says
    double reference = 0; // what it is compared with in the same run; 0 when it has none
};

struct FigureSpec
{
    std::string name;           // "log", "history page", ...
    std::string unit;           // "records/s", "ms", ...
    std::string referenceLabel; // "fprintf", "bare SELECT", ... (empty: no reference)
    // The target as text and as a test of the median sample.
    std::string target;
    std::function<bool(const Sample &)> met;
    // The median is the sample of the median ratio to its own reference rather than of the median value: for a
    // target on the ratio whose reference is short and measured beside the value in each repetition (a wake-up or
    // a recount in the reference's run moves the ratio of that repetition only).
    bool medianOfRatios = false;
};

// Adds one sample to the figure; the first call with a name fixes its spec.
void addSample(const FigureSpec &spec, const Sample &sample);
// Adds a note printed under the figure's row (the last note with the same prefix up to ':' replaces earlier ones).
void addNote(const std::string &figureName, const std::string &note);

// Parses the Google Benchmark options, runs the selected benchmarks with their console rows silenced, calls
// afterRuns (what it prints still goes to standard error), prints the figures table and returns 0 (1 when no
// benchmark ran).
int runBenchmarks(int argc, char **argv, const std::function<void()> &afterRuns = {});

// The value below which the share p (0..1) of the values lies; 0 for no values.
double percentile(std::vector<double> values, double p);

// 1234567.8 -> "1,234,568"
std::string withThousands(double value);
// A time in milliseconds with three significant digits ("0.0412 ms", "12.3 ms").
std::string milliseconds(double ms);

} // namespace tivora::bench
