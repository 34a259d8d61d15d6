/*
 * Supplies what tests need around the program: settings written by the running fixture scripts,
 * temp folders that remove themselves, whole-file reads and writes, shell commands, loopback ports
 * that refuse or never answer, and process limits on file size and address space. Each RAII type
 * takes its resource in the constructor, throws runtime_error when it cannot, and gives the
 * resource back in its destructor. The limit types restore whatever limit was in place before
 * them, so nested ones must end in reverse order.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace norva::test {

namespace {
std::filesystem::path fixturesDir() {
    const char* dir = std::getenv("NORVA_FIXTURES_DIR");
    // An empty value counts as unset.
    if (!dir || !*dir) throw std::runtime_error("NORVA_FIXTURES_DIR is not set: run the tests through ctest");
    return dir;
}
}  // namespace

std::string fixtureValue(const std::string& fixture, const std::string& key) {
    const auto file = fixturesDir() / (fixture + ".env");
    std::ifstream in(file);
    if (!in) throw std::runtime_error("fixture '" + fixture + "' is not running (no " + file.string() + ")");
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // The whole key before '=' must match, so key A matches neither AB=1 nor A2=x; the first
        // matching line wins, and its value is everything after the first '=', including any later
        // '='.
        if (eq != std::string::npos && line.compare(0, eq, key) == 0 && eq == key.size()) return line.substr(eq + 1);
    }
    throw std::runtime_error("fixture '" + fixture + "' has no value " + key);
}

// std::stoi throws when the value does not start with a number.
int fixtureInt(const std::string& fixture, const std::string& key) { return std::stoi(fixtureValue(fixture, key)); }

TempDir::TempDir(const std::string& prefix) {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    // create_directory returns false when the name already exists, so a name collision just costs
    // another random try, up to 100 tries.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate =
            std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(gen() % 1000000000ULL));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temp folder");
}

TempDir::TempDir(const TempDir& parent, const std::string& name) : path_(parent / name) {
    // Unlike the random constructor, this one throws at once if the folder already exists.
    if (!std::filesystem::create_directory(path_)) throw std::runtime_error("cannot create " + path_.string());
}

TempDir::~TempDir() {
    // Errors go into ec and are never thrown from the destructor; a failed step ends the walk, and
    // removal is still attempted.
    std::error_code ec;
    // Restore write access first, so read-only test folders can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    }
    // The iterator does not visit the root itself, so its permissions are restored separately.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    // Copies the whole stream buffer; binary mode keeps the bytes exactly as they are.
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    // trunc discards any earlier content of the file.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + p.string());
    out << bytes;
}

int runCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buf{};
    std::string out;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    const int status = pclose(pipe);
    if (output) *output = out;
    // pclose returns the command's wait status; a command killed by a signal gives -1, the same as
    // a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int closedPort() {
    // An ephemeral port bound and let go again without listening.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) throw std::runtime_error("cannot find a free port");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free ephemeral port, and getsockname then reads back the one it
    // chose.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    const bool found = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(s);
    if (!found) throw std::runtime_error("cannot find a free port");
    // The kernel's choice comes back in network byte order and is converted here.
    return ntohs(a.sin_port);
}

SilentListener::SilentListener(Mode mode) {
    // CLOEXEC keeps these sockets from being inherited by child processes the tests start.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("cannot open a socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Backlog 0 holds one finished connection; with that one in place the queue is full.
    const int backlog = mode == Mode::DropsConnects ? 0 : 64;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, backlog) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(listener_);
        throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(a.sin_port);
    // AcceptsSilently stops here: nothing ever calls accept, so connections complete in the queue
    // and no byte ever comes back.
    if (mode != Mode::DropsConnects) return;
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The filler's connection completes in the kernel queue without accept and takes the one slot
    // that backlog 0 allows.
    if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // On failure both sockets are closed before the throw, because the destructor does not run
        // for a constructor that throws.
        if (filler_ >= 0) ::close(filler_);
        ::close(listener_);
        throw std::runtime_error("cannot fill the accept queue");
    }
}

SilentListener::~SilentListener() {
    // filler_ stays -1 in AcceptsSilently mode.
    if (filler_ >= 0) ::close(filler_);
    ::close(listener_);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    // SIGXFSZ is ignored so that a write past the limit returns an error instead of killing the
    // test process; the old handler is kept for the destructor.
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit limit = old_;
    // Only the soft limit changes; the hard limit keeps its old value.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The limit is restored before the handler, so no write can hit the limit once the signal's
// default action is back in place.
FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
}

MemoryLimit::MemoryLimit(rlim_t bytes) {
    // The first field of statm: the address space in use, in pages.
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    if (!(statm >> pages)) throw std::runtime_error("cannot read /proc/self/statm");
    ::getrlimit(RLIMIT_AS, &old_);
    struct rlimit limit = old_;
    // The new limit is the current size in bytes plus the allowance; for example, 50000 pages of
    // 4096 bytes plus 1048576 bytes gives 204800000 + 1048576 = 205848576.
    limit.rlim_cur = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + bytes;
    // If the limit cannot be set, the constructor throws rather than let the test run with no
    // limit.
    if (::setrlimit(RLIMIT_AS, &limit) != 0) throw std::runtime_error("cannot limit the address space");
}

// Puts back the limit that was in force before the constructor ran.
MemoryLimit::~MemoryLimit() { ::setrlimit(RLIMIT_AS, &old_); }

}  // namespace norva::test
