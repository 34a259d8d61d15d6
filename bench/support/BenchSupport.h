#pragma once
// Helpers shared by the benchmarks: shell commands, the test servers of
// tests/fixtures, wall times, peak memory and generated input files.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace norva::bench {

using Clock = std::chrono::steady_clock;

// Runs a shell command; its exit code, or -1 when it did not exit normally.
int run(const std::string& command);

// tests/fixtures/<name>.sh start|stop <state>. `quiet` sends the start's output
// (the stop's, errors included) to /dev/null. start: false when it failed.
bool startFixture(const std::string& name, const std::filesystem::path& state, bool quiet = false);
void stopFixture(const std::string& name, const std::filesystem::path& state, bool quiet = false);
// The KEY=VALUE lines of <state>/<name>.env.
using FixtureEnv = std::map<std::string, std::string>;
FixtureEnv fixtureEnv(const std::string& name, const std::filesystem::path& state);

// A fresh folder of this run under the temp folder: norva-bench-<bench>-<pid>.
std::filesystem::path workFolder(const std::string& bench);
// A benchmark's run on fixture <name>, started in <work>/state: `body` gets its
// env; a failure is printed (after `onFailure`, when given); then the fixture is
// stopped and <work> removed. main's exit status: 0, or 1 when anything failed.
int withFixture(const std::string& name, const std::filesystem::path& work,
                const std::function<void(FixtureEnv& env)>& body, bool quiet = false,
                const std::function<void()>& onFailure = {});

// Wall time of one call, in seconds.
double seconds(const std::function<void()>& once);

// Peak resident memory in KiB of this process (RUSAGE_SELF) or of its waited-for
// children (RUSAGE_CHILDREN).
long maxRssKb(int who);

struct Measure {
    double seconds = 1e9;
    long rssKb = 0;
};
// Runs `child` in a forked process whose exit code is its result; the wall time
// to exit and the child's peak memory. Raises when the child fails.
Measure measureChild(const std::function<int()>& child);

// `megabytes` MiB of incompressible bytes (a fixed seed: the same file every time).
void writeRandomFile(const std::filesystem::path& file, std::size_t megabytes);

}  // namespace norva::bench
