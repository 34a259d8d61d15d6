// Uploads a file (200 MB by default) over loopback to the fixture's FTP server, with
// FtpUploader and with `curl -T` (passive, no EPSV, IPv4, like the uploader; the login
// comes from a config file, never the command line), best of a few rounds each, checks
// the bytes that arrived, and prints both throughputs and their ratio.
//
//   norva_bench_ftp [megabytes] [rounds]
#include "platform/transfer/ftp/FtpUploader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"

namespace fs = std::filesystem;
using namespace norva::bench;

namespace {

bool sameBytes(const fs::path& a, const fs::path& b) {
    return run("cmp -s '" + a.string() + "' '" + b.string() + "'") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 200;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
    const fs::path work = workFolder("ftp");
    fs::create_directories(work / "local");
    fs::permissions(work, fs::perms::owner_all);
    return withFixture("ftp", work, [&](FixtureEnv& env) {
        const fs::path root = env["ROOT"];

        // Incompressible data.
        const fs::path local = work / "local" / "bench.bin";
        writeRandomFile(local, megabytes);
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
    });
}
