#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrow::bench {

// A figure that counts: the time of one benchmark divided by the time of its reference, run
// side by side in the same process.
struct Ratio {
    std::string name;
    std::string measured;
    std::string reference;
    double goal;
};

// Prints Google Benchmark's table as usual and keeps each benchmark's real time per
// iteration, in seconds, for the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    // Without colours, so that every ratio line starts at the beginning of its line.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.iterations > 0) {
                seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> seconds;
};

inline void PrintRatio(const std::string& name, double value, double goal) {
    std::printf("ratio %s %.2f goal <= %.2f\n", name.c_str(), value, goal);
}

// Runs the registered benchmarks, then prints one line a ratio:
// "ratio <name> <value> goal <= <goal>".
inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios,
                         const std::function<void()>& extraLines = {}) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    for (const Ratio& r : ratios) {
        const auto measured = reporter.seconds.find(r.measured);
        const auto reference = reporter.seconds.find(r.reference);
        if (measured == reporter.seconds.end() || reference == reporter.seconds.end()) {
            continue;  // filtered out on the command line
        }
        PrintRatio(r.name, measured->second / reference->second, r.goal);
    }
    if (extraLines) {
        extraLines();
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace kestrow::bench
