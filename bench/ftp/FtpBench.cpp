// Uploads a file (200 MB by default) over loopback to the fixture's FTP server, with
// FtpUploader and with `curl -T` (passive, no EPSV, IPv4, like the uploader; the login
// comes from a config file, never the command line), best of a few rounds each, checks
// the bytes that arrived, and prints both throughputs and their ratio.
//
//   norva_bench_ftp [megabytes] [rounds]
#include "platform/transfer/ftp/FtpUploader.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int run(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::map<std::string, std::string> readEnv(const fs::path& file) {
    std::map<std::string, std::string> env;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return env;
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    return run("cmp -s '" + a.string() + "' '" + b.string() + "'") == 0;
}

double seconds(const std::function<void()>& once) {
    const auto start = Clock::now();
    once();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 200;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
    const fs::path work = fs::temp_directory_path() / ("norva-bench-ftp-" + std::to_string(::getpid()));
    fs::create_directories(work / "state");
    fs::create_directories(work / "local");
    fs::permissions(work, fs::perms::owner_all);
    const std::string fixture = std::string(NORVA_SOURCE_DIR) + "/tests/fixtures/ftp.sh";
    const std::string state = (work / "state").string();
    if (run("bash '" + fixture + "' start '" + state + "'") != 0) {
        std::cerr << "cannot start the ftp fixture\n";
        return 1;
    }
    int status = 0;
    try {
        auto env = readEnv(work / "state" / "ftp.env");
        const fs::path root = env["ROOT"];

        // Incompressible data.
        const fs::path local = work / "local" / "bench.bin";
        {
            std::ofstream out(local, std::ios::binary);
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
        const double mb = double(fs::file_size(local)) / 1e6;

        norva::FtpSettings settings;
        settings.extractPath = (work / "local").string() + "/";
        settings.host = env["HOST"];
        settings.port = env["PORT"];
        settings.username = env["USER"];
        settings.password = env["PASSWORD"];
        settings.changedir = "/in";
        norva::FtpUploader uploader;
        const auto ourUpload = [&] { uploader.UploadFile(settings, "bench.bin"); };

        const fs::path config = work / "curl.conf";
        {
            std::ofstream out(config);
            out << "user = \"" << env["USER"] << ":" << env["PASSWORD"] << "\"\n";
        }
        fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write);
        const std::string curl = "curl -sS --disable-epsv -4 -K '" + config.string() + "' -T '" + local.string() +
                                 "' 'ftp://" + env["HOST"] + ":" + env["PORT"] + "/in/bench-curl.bin'";
        const auto curlUpload = [&] {
            if (run(curl) != 0) throw std::runtime_error("curl -T failed");
        };

        // Rounds alternate, so both see the same machine load; the best of each counts.
        double ours = 1e300, theirs = 1e300;
        for (int i = 0; i < rounds; ++i) {
            ours = std::min(ours, seconds(ourUpload));
            theirs = std::min(theirs, seconds(curlUpload));
        }
        if (!sameBytes(local, root / "in" / "bench.bin")) throw std::runtime_error("FtpUploader: bytes differ");
        if (!sameBytes(local, root / "in" / "bench-curl.bin")) throw std::runtime_error("curl: bytes differ");

        std::printf("FTP upload of %zu MiB on loopback, best of %d\n", megabytes, rounds);
        std::printf("  FtpUploader   %8.1f MB/s  (%.3f s)\n", mb / ours, ours);
        std::printf("  curl -T       %8.1f MB/s  (%.3f s)\n", mb / theirs, theirs);
        std::printf("  ratio         %8.2fx curl (target >= 0.90x)\n", theirs / ours);
    } catch (const std::exception& e) {
        std::cerr << "bench failed: " << e.what() << "\n";
        status = 1;
    }
    run("bash '" + fixture + "' stop '" + state + "'");
    fs::remove_all(work);
    return status;
}
