/*
 * Implements the shared benchmark helpers. Shell commands and fixture scripts go through
 * std::system. Fixture scripts are started and stopped against a state folder, and their KEY=VALUE
 * file is read back as a map. withFixture chains these steps in a set order: create
 * `<work>/state`, start, read the env, run the body, then stop the fixture and delete the work
 * folder, whether the body returned or threw a std::exception. Timing uses the steady clock, and
 * measureChild times a forked child and reads its peak memory through wait4.
 */
#include "BenchSupport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace norva::bench {
namespace {

// Builds the command with both paths single-quoted, for example `bash
// '<src>/tests/fixtures/mariadb.sh' start '/tmp/w/state'`; NORVA_SOURCE_DIR is supplied at build
// time.
std::string fixtureCommand(const std::string& name, const char* action, const fs::path& state) {
    return "bash '" + std::string(NORVA_SOURCE_DIR) + "/tests/fixtures/" + name + ".sh' " + action + " '" +
           state.string() + "'";
}

}  // namespace

int run(const std::string& command) {
    const int rc = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, so it is decoded here; a shell killed
    // by a signal yields -1.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool startFixture(const std::string& name, const fs::path& state, bool quiet) {
    return run(fixtureCommand(name, "start", state) + (quiet ? " >/dev/null" : "")) == 0;
}

void stopFixture(const std::string& name, const fs::path& state, bool quiet) {
    // The stop's exit code is ignored, so cleanup in withFixture always goes on to remove the
    // folder.
    run(fixtureCommand(name, "stop", state) + (quiet ? " >/dev/null 2>&1" : ""));
}

FixtureEnv fixtureEnv(const std::string& name, const fs::path& state) {
    FixtureEnv env;
    std::ifstream in(state / (name + ".env"));
    std::string line;
    // Lines without '=' are skipped, and only the first '=' splits, so a value may itself hold
    // '='. A repeated key keeps its last value, and a missing file gives an empty map.
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return env;
}

fs::path workFolder(const std::string& bench) {
    // The process id keeps two simultaneous runs of the same bench from sharing a folder.
    const fs::path work = fs::temp_directory_path() / ("norva-bench-" + bench + "-" + std::to_string(::getpid()));
    fs::create_directories(work);
    return work;
}

int withFixture(const std::string& name, const fs::path& work, const std::function<void(FixtureEnv& env)>& body,
                bool quiet, const std::function<void()>& onFailure) {
    const fs::path state = work / "state";
    fs::create_directories(state);
    // When start fails, no stop is attempted; only the folder is removed.
    if (!startFixture(name, state, quiet)) {
        std::fprintf(stderr, "cannot start the %s fixture\n", name.c_str());
        fs::remove_all(work);
        return 1;
    }
    int status = 0;
    try {
        FixtureEnv env = fixtureEnv(name, state);
        body(env);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench failed: %s\n", e.what());
        if (onFailure) onFailure();
        status = 1;
    }
    // Reached after both success and a caught failure, so the server never outlives the bench in
    // those cases.
    stopFixture(name, state, quiet);
    fs::remove_all(work);
    return status;
}

double seconds(const std::function<void()>& once) {
    const auto start = Clock::now();
    once();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long maxRssKb(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss;
}

Measure measureChild(const std::function<int()>& child) {
    // The clock starts before fork, so `took` includes fork, the child's work and its exit.
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // rc stays 1 when child() throws, so the parent sees a failure.
        int rc = 1;
        try {
            rc = child();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child failed: %s\n", e.what());
        }
        // _exit skips stdio flushing, so buffered output is flushed first or it would be lost.
        std::fflush(nullptr);
        ::_exit(rc);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    // A nonzero exit or a death by signal both raise in the parent.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("a child failed");
    return {took, usage.ru_maxrss};
}

void writeRandomFile(const fs::path& file, std::size_t megabytes) {
    std::ofstream out(file, std::ios::binary);
    // Fixed seed 42, so the bytes are identical every run; each 1 MiB block is filled 8 bytes at a
    // time, so 3 megabytes gives a 3 MiB file.
    std::mt19937_64 gen(42);
    std::string block(1 << 20, '\0');
    for (std::size_t m = 0; m < megabytes; ++m) {
        for (std::size_t i = 0; i < block.size(); i += 8) {
            const auto v = gen();
            std::memcpy(&block[i], &v, 8);
        }
        out.write(block.data(), std::streamsize(block.size()));
    }
}

}  // namespace norva::bench
