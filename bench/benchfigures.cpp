/*
 * Collects samples under named figures while Google Benchmark runs, then prints the table of their
 * medians. addSample and addNote write into one shared store under its mutex; runBenchmarks reads
 * it back after the runs, first as a line of repetitions per figure on standard error, then as
 * table rows on standard output. During the runs the standard output descriptor points at standard
 * error, so it has to be restored before the table is printed.
 */
#include "benchfigures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

#include <unistd.h>

namespace tivora::bench {

namespace {

struct Figure
{
    FigureSpec spec;
    std::vector<Sample> samples;
    std::vector<std::string> notes; // printed under the row: figures timed apart, counts
};

// order keeps the names as they were first reported, which the map, sorted by name, would lose.
// addSample enters a new name in both under the mutex, so byName.at finds each name taken from
// order.
struct Figures
{
    std::mutex mutex;
    std::vector<std::string> order;
    std::map<std::string, Figure> byName;
};

Figures &figures()
{
    static Figures all;
    return all;
}

double ratioOf(const Sample &sample)
{
    // 0 stands for a missing reference and avoids the division; such samples sort before those
    // with a positive ratio.
    return sample.reference > 0 ? sample.value / sample.reference : 0;
}

// The sample with the median value, or the median ratio (the lower middle one of an even count).
Sample median(std::vector<Sample> samples, bool ofRatios)
{
    std::sort(samples.begin(), samples.end(), [ofRatios](const Sample &a, const Sample &b) {
        return ofRatios ? ratioOf(a) < ratioOf(b) : a.value < b.value;
    });
    // The whole sample is returned, so value and reference come from the same repetition. Nine
    // samples give index 4, four give index 1. The list must not be empty, as size() - 1 would
    // wrap around.
    return samples[(samples.size() - 1) / 2];
}

// Google Benchmark's console rows are replaced by the figures table; --benchmark_out still gets every run.
class SilentReporter : public benchmark::BenchmarkReporter
{
public:
    // Returning true lets the runs go ahead; false would end them before the first.
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
        }
    }
};

std::string padded(const std::string &text, size_t width)
{
    // A text that fills its column still gets one space, so it does not run into the next column.
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string valueText(double value, const std::string &unit)
{
    if (unit == "ms")
        return milliseconds(value);
    return withThousands(value) + " " + unit;
}

// Every repetition's sample, to standard error (the bench log): the spread behind each median of the table.
void printSamples()
{
    Figures &all = figures();
    std::lock_guard<std::mutex> lock(all.mutex);
    for (const std::string &name : all.order) {
        const Figure &figure = all.byName.at(name);
        std::string line = name + ", each repetition:";
        for (const Sample &sample : figure.samples) {
            line += " " + valueText(sample.value, figure.spec.unit);
            if (sample.reference > 0) {
                char ratio[16];
                std::snprintf(ratio, sizeof ratio, "%.2f", ratioOf(sample));
                line += " / " + valueText(sample.reference, figure.spec.unit) + " = " + ratio + ";";
            }
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

} // namespace

void addSample(const FigureSpec &spec, const Sample &sample)
{
    Figures &all = figures();
    std::lock_guard<std::mutex> lock(all.mutex);
    auto found = all.byName.find(spec.name);
    if (found == all.byName.end()) {
        all.order.push_back(spec.name);
        found = all.byName.emplace(spec.name, Figure{spec, {}, {}}).first;
    }
    found->second.samples.push_back(sample);
}

void addNote(const std::string &figureName, const std::string &note)
{
    Figures &all = figures();
    std::lock_guard<std::mutex> lock(all.mutex);
    auto found = all.byName.find(figureName);
    // A note does not create a figure, so one added before the figure's first sample is dropped.
    if (found == all.byName.end())
        return;
    std::vector<std::string> &notes = found->second.notes;
    // "rows: 9" and "rows: 12" share the prefix "rows", so the later one replaces the earlier and
    // moves to the end of the notes. Without a colon, find gives npos and the whole text is the
    // prefix.
    const std::string prefix = note.substr(0, note.find(':'));
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [&](const std::string &n) { return n.substr(0, n.find(':')) == prefix; }),
                notes.end());
    notes.push_back(note);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Ten values and p = 0.5 give index 5, the sixth smallest. p = 1 would give index 10, one past
    // the end, which std::min brings back to 9. p must not be negative, because the result is
    // converted to an unsigned index.
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

std::string withThousands(double value)
{
    const long long whole = std::llround(value);
    // The sign is left out until the end; counted as a digit, it would turn -123456 into
    // "-,123,456".
    std::string digits = std::to_string(whole < 0 ? -whole : whole);
    // Works from the right so that inserted commas do not shift the positions still to come:
    // 1234568 gets one at 4, then at 1. Stopping at 0 keeps 568 free of a leading comma.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return whole < 0 ? "-" + digits : digits;
}

std::string milliseconds(double ms)
{
    char text[32];
    // Decimals shrink as the value grows: 250.4 gives "250 ms", 12.34 "12.3 ms", 1.234 "1.23 ms".
    // Below 1, %.3g counts significant digits instead, so 0.04123 gives "0.0412 ms".
    if (ms >= 100)
        std::snprintf(text, sizeof text, "%.0f ms", ms);
    else if (ms >= 10)
        std::snprintf(text, sizeof text, "%.1f ms", ms);
    else if (ms >= 1)
        std::snprintf(text, sizeof text, "%.2f ms", ms);
    else
        std::snprintf(text, sizeof text, "%.3g ms", ms);
    return text;
}

int runBenchmarks(int argc, char **argv, const std::function<void()> &afterRuns)
{
    // Initialize takes the options it knows out of argv, so whatever is left over is an error.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    // What the code under measurement prints goes to standard error; standard output keeps the table.
    std::fflush(stdout);
    // The duplicate keeps the real standard output reachable once descriptor 1 is redirected.
    const int tableFd = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    SilentReporter silent;
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&silent);
    benchmark::Shutdown();
    // Called before any figure is printed and without the mutex held, so it can still add samples
    // and notes.
    if (afterRuns)
        afterRuns();
    printSamples();
    // Text printed during the runs may still sit in stdout's buffer; without this flush it would
    // come out ahead of the table.
    std::fflush(stdout);
    if (tableFd >= 0) {
        ::dup2(tableFd, STDOUT_FILENO);
        ::close(tableFd);
    }

    Figures &all = figures();
    // Taken only now, because printSamples locks the same mutex, which is not recursive.
    std::lock_guard<std::mutex> lock(all.mutex);
    std::printf("%s%s%s%s%s%s\n", padded("figure", 22).c_str(), padded("measured", 24).c_str(),
                padded("reference", 34).c_str(), padded("ratio", 8).c_str(), padded("target", 16).c_str(), "result");
    for (const std::string &name : all.order) {
        const Figure &figure = all.byName.at(name);
        if (figure.samples.empty())
            continue;
        const Sample m = median(figure.samples, figure.spec.medianOfRatios);
        std::string reference;
        std::string ratio;
        // Both columns stay blank unless the spec names a reference and the median sample has a
        // positive one, which also keeps the divisor from being zero.
        if (!figure.spec.referenceLabel.empty() && m.reference > 0) {
            reference = figure.spec.referenceLabel + " " + valueText(m.reference, figure.spec.unit);
            char text[16];
            std::snprintf(text, sizeof text, "%.2f", m.value / m.reference);
            ratio = text;
        }
        // The target is tested on the median sample alone; a spec without a test shows "-" as its
        // result.
        const bool met = figure.spec.met ? figure.spec.met(m) : true;
        std::printf("%s%s%s%s%s%s\n", padded(name, 22).c_str(),
                    padded(valueText(m.value, figure.spec.unit), 24).c_str(), padded(reference, 34).c_str(),
                    padded(ratio, 8).c_str(), padded(figure.spec.target, 16).c_str(),
                    figure.spec.met ? (met ? "met" : "MISSED") : "-");
        for (const std::string &note : figure.notes)
            std::printf("    %s\n", note.c_str());
    }
    std::fflush(stdout);
    // A missed target shows only in the table and does not change the return value.
    return ran == 0 ? 1 : 0;
}

} // namespace tivora::bench
