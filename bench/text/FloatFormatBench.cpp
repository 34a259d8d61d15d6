// appendFloat against the usual ways of turning a double into text, on a mix of
// values like those of an export (amounts, ratios, large and tiny numbers).
#include "platform/text/Regional.h"

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Built once, on the first call, with seed 42 into 4096 values. i%4 picks the kind: 0 is an amount
// truncated toward zero to cents (12345.678 becomes 12345.67), 1 a ratio in [0,1), 2 a whole
// amount, 3 a value below 1e-6. 1e18 is added when i%8 is 3, so half of the case-3 values are
// huge.
const std::vector<double>& values() {
    static const std::vector<double> v = [] {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> amount(-100000.0, 100000.0);
        std::uniform_real_distribution<double> ratio(0.0, 1.0);
        std::vector<double> out;
        for (int i = 0; i < 4096; ++i) {
            switch (i % 4) {
            case 0:
                out.push_back(static_cast<double>(static_cast<long long>(amount(rng) * 100)) / 100);
                break;
            case 1:
                out.push_back(ratio(rng));
                break;
            case 2:
                out.push_back(static_cast<double>(static_cast<long long>(amount(rng))));
                break;
            default:
                out.push_back(ratio(rng) * 1e-6 + 1e18 * (i % 8 == 3));
                break;
            }
        }
        return out;
    }();
    return v;
}

void BM_appendFloat(benchmark::State& state) {
    const auto& v = values();
    std::string line;
    std::size_t i = 0;
    for (auto _ : state) {
        line.clear();
        // `& 4095` wraps the index over the 4096 values without a division, so i=4096 reads index
        // 0. Clearing keeps the string's capacity, so the timing measures formatting rather than
        // allocation.
        norva::text::appendFloat(line, v[i++ & 4095]);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_appendFloat);

// DECIMAL(12,2) amounts only, the commonest floating column of an export.
void BM_appendFloat_amounts(benchmark::State& state) {
    // Built before the timed loop. Cents in ±10,000,000 give amounts in ±100,000.00.
    std::vector<double> v;
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<long long> cents(-10'000'000, 10'000'000);
    for (int i = 0; i < 4096; ++i) v.push_back(static_cast<double>(cents(rng)) / 100);
    std::string line;
    std::size_t i = 0;
    for (auto _ : state) {
        line.clear();
        norva::text::appendFloat(line, v[i++ & 4095]);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_appendFloat_amounts);

void BM_snprintf(benchmark::State& state) {
    const auto& v = values();
    std::string line;
    std::size_t i = 0;
    char buf[40];
    for (auto _ : state) {
        line.clear();
        // %.15g needs at most 22 characters, for example -1.23456789012345e+308, so 40 bytes hold
        // it; n is the count written.
        const int n = std::snprintf(buf, sizeof buf, "%.15g", v[i++ & 4095]);
        line.append(buf, static_cast<std::size_t>(n));
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_snprintf);

void BM_ostringstream(benchmark::State& state) {
    const auto& v = values();
    std::string line;
    std::size_t i = 0;
    for (auto _ : state) {
        line.clear();
        // A fresh stream each iteration, so its construction is part of the measured time.
        std::ostringstream os;
        os << std::setprecision(15) << v[i++ & 4095];
        line += os.str();
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_ostringstream);

// Keeps each run's time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Stores each run's real time under its name, then hands the runs on so the console output
        // is unchanged.
        for (const auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.times["BM_appendFloat"];
    // operator[] yields 0 for a benchmark that did not run, for example one excluded by a filter,
    // so no ratio is printed. With snprintf at 60 ns and appendFloat at 20 ns the line shows
    // 3.00x.
    if (ours > 0) {
        std::cout << "\nappendFloat is " << std::fixed << std::setprecision(2) << reporter.times["BM_snprintf"] / ours
                  << "x as fast as snprintf(\"%.15g\") and " << reporter.times["BM_ostringstream"] / ours
                  << "x as fast as an ostringstream\n";
    }
    benchmark::Shutdown();
}
