#pragma once
// Small helpers shared by the tests: server fixture settings, temp folders, file bytes.
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

namespace norva::test {

// A value that tests/fixtures/<fixture>.sh wrote into <state-dir>/<fixture>.env
// (KEY=VALUE lines). Fails the current test when the fixture is not running.
std::string fixtureValue(const std::string& fixture, const std::string& key);
int fixtureInt(const std::string& fixture, const std::string& key);

// A fresh, empty folder under the system temp folder; removed by the destructor.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "norva");
    // The new, empty folder `name` inside `parent`.
    TempDir(const TempDir& parent, const std::string& name);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The folder with a trailing "/", the form ExtractPath is stored in.
    std::string slash() const { return path_.string() + "/"; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);

// Runs a shell command, returns its exit code and (optionally) its standard output.
int runCommand(const std::string& command, std::string* output = nullptr);

// A loopback port with no server behind it.
int closedPort();

// A loopback listener that never answers, for the time limits of the clients.
// DropsConnects: its accept queue is full, so the kernel drops every further
// connect attempt unanswered, as a host behind a dropping firewall does.
// AcceptsSilently: connects complete, but no byte ever comes back.
class SilentListener {
public:
    enum class Mode { DropsConnects, AcceptsSilently };
    explicit SilentListener(Mode mode);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

// Files may grow no larger than the limit while this lives: a write past it fails as
// on a full disk, after taking what still fits.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old_ {};
    sighandler_t oldHandler_;
};

// While this lives, the process may take at most `bytes` more address space than it
// holds now: a larger allocation fails as on a machine out of memory.
class MemoryLimit {
public:
    explicit MemoryLimit(rlim_t bytes);
    ~MemoryLimit();
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;

private:
    struct rlimit old_ {};
};

}  // namespace norva::test
