#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrow::bench {

// A figure that counts: the time of one benchmark divided by the time of its reference, run
// side by side in the same process. A name "Benchmark:counter" takes the user counter of that
// benchmark instead, for benchmarks that time both sides in turn in one loop.
struct Ratio {
    std::string name;
    std::string measured;
    std::string reference;
    double goal;
};

// Prints Google Benchmark's table as usual and keeps each benchmark's real time per
// iteration, in seconds, for the ratios: the median of its repetitions where it was repeated,
// so that one slow repetition on a busy machine does not move a figure.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    // Without colours, so that every ratio line starts at the beginning of its line.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) {
                continue;
            }
            const double perIteration =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) {
                continue;
            }
            if (median || run.repetitions <= 1 ||
                seconds.find(run.run_name.str()) == seconds.end()) {
                seconds[run.run_name.str()] = perIteration;
                for (const auto& [counter, value] : run.counters) {
                    seconds[run.run_name.str() + ":" + counter] = value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> seconds;
};

// Times the actions given as {name, action} in turn in every iteration of the benchmark, so that
// whatever else the machine does falls on all of them alike, and reports each as a counter
// under its name, in seconds a call; before, if given, runs untimed at the start of each
// iteration. A ratio then names them "Benchmark:name".
struct TimedAction {
    const char* name;
    std::function<void()> action;
};

inline void TimeInTurn(benchmark::State& state, const std::vector<TimedAction>& actions,
                       const std::function<void()>& before = {}) {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> spent(actions.size());
    for (auto _ : state) {
        if (before) {
            before();
        }
        for (std::size_t i = 0; i < actions.size(); ++i) {
            const auto start = Clock::now();
            actions[i].action();
            spent[i] += Clock::now() - start;
        }
    }
    for (std::size_t i = 0; i < actions.size(); ++i) {
        state.counters[actions[i].name] =
            std::chrono::duration<double>(spent[i]).count() / double(state.iterations());
    }
}

inline void PrintRatio(const std::string& name, double value, double goal) {
    std::printf("ratio %s %.2f goal <= %.2f\n", name.c_str(), value, goal);
}

// A figure that should reach its goal rather than stay below it, such as a share found.
inline void PrintAtLeast(const std::string& name, double value, double goal) {
    std::printf("ratio %s %.2f goal >= %.2f\n", name.c_str(), value, goal);
}

// How often each benchmark runs unless the command line says otherwise; its figure is the
// median of these runs.
inline constexpr int kRepetitions = 5;

// Runs the registered benchmarks, each kRepetitions times, then prints one line a ratio:
// "ratio <name> <value> goal <= <goal>", from the medians.
inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios,
                         const std::function<void()>& extraLines = {}) {
    // The defaults go first, so that the same flags given on the command line win.
    std::string repetitions = "--benchmark_repetitions=" + std::to_string(kRepetitions);
    std::string aggregatesOnly = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args{argv[0], repetitions.data(), aggregatesOnly.data()};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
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
