// Uploads a 200 MB file over loopback to the fixture's sshd, once with SftpUploader and
// once with OpenSSH's `sftp -b` (password through SSH_ASKPASS), best of a few rounds each,
// and prints both throughputs and their ratio. Needs root, like the sftp fixture.
//
//   norva_bench_sftp [megabytes] [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>

#include "platform/transfer/ssh/SftpUploader.h"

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

void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 200;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
    const fs::path work = fs::temp_directory_path() / ("norva-bench-sftp-" + std::to_string(::getpid()));
    fs::create_directories(work / "state");
    fs::create_directories(work / "local");
    fs::create_directories(work / "keys");
    fs::permissions(work, fs::perms::owner_all);
    const std::string fixture = std::string(NORVA_SOURCE_DIR) + "/tests/fixtures/sftp.sh";
    if (run("bash '" + fixture + "' start '" + (work / "state").string() + "'") != 0) {
        std::cerr << "cannot start the sftp fixture\n";
        return 1;
    }
    int status = 0;
    try {
        auto env = readEnv(work / "state" / "sftp.env");
        const std::string host = env["HOST"], port = env["PORT"], user = env["USER"], root = env["ROOT"];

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
        const double bytes = double(fs::file_size(local));

        writeText(work / "keys" / (host + ".key"), env["HOSTKEY_LINE"] + "\n");
        writeText(work / "known_hosts", "[" + host + "]:" + port + " " + env["HOSTKEY_LINE"] + "\n");
        // The password reaches sftp through the environment, never a file or the command line.
        writeText(work / "askpass.sh", "#!/bin/sh\nprintf '%s\\n' \"$NORVA_BENCH_PASSWORD\"\n");
        fs::permissions(work / "askpass.sh", fs::perms::owner_all);
        writeText(work / "batch.txt", "put " + local.string() + " " + root + "/in/by-sftp.bin\n");
        ::setenv("NORVA_BENCH_PASSWORD", env["PASSWORD"].c_str(), 1);
        const std::string sftpCommand =
            "SSH_ASKPASS='" + (work / "askpass.sh").string() + "' SSH_ASKPASS_REQUIRE=force setsid -w sftp -q"
            " -o BatchMode=no -o StrictHostKeyChecking=yes -o UserKnownHostsFile='" + (work / "known_hosts").string() +
            "' -P " + port + " -b '" + (work / "batch.txt").string() + "' " + user + "@" + host + " </dev/null >/dev/null";

        norva::SftpUploader up;
        up.ScFileStorage1.setFolder(work / "keys");
        up.ScSFTPClient.onSuccess = [](const std::string&) {};  // a log line per block, as in the program
        const norva::SftpSettings settings{(work / "local").string() + "/", host, port, user, env["PASSWORD"],
                                           root + "/in/"};

        double bestOurs = 1e9, bestSftp = 1e9, bestSerial = 1e9;
        for (int r = 0; r < rounds; ++r) {
            auto t0 = Clock::now();
            up.UploadSFTPFile("bench.bin", settings);
            bestOurs = std::min(bestOurs, std::chrono::duration<double>(Clock::now() - t0).count());
            if (fs::file_size(root + "/in/bench.bin") != fs::file_size(local)) throw std::runtime_error("size differs");

            // The same with one write request at a time, to show what the pipeline buys.
            up.ScSFTPClient.setMaxRequests(1);
            t0 = Clock::now();
            up.UploadSFTPFile("bench.bin", settings);
            bestSerial = std::min(bestSerial, std::chrono::duration<double>(Clock::now() - t0).count());
            up.ScSFTPClient.setMaxRequests(64);

            t0 = Clock::now();
            if (run(sftpCommand) != 0) throw std::runtime_error("sftp failed");
            bestSftp = std::min(bestSftp, std::chrono::duration<double>(Clock::now() - t0).count());
            if (fs::file_size(root + "/in/by-sftp.bin") != fs::file_size(local)) throw std::runtime_error("sftp size differs");
        }
        const double mb = bytes / 1e6;
        std::printf("SFTP upload of %zu MiB (%.0f MB) on loopback, best of %d rounds\n", megabytes, mb, rounds);
        std::printf("  SftpUploader (libssh) : %7.3f s  %8.1f MB/s\n", bestOurs, mb / bestOurs);
        std::printf("  same, 1 request/time  : %7.3f s  %8.1f MB/s\n", bestSerial, mb / bestSerial);
        std::printf("  OpenSSH sftp -b       : %7.3f s  %8.1f MB/s\n", bestSftp, mb / bestSftp);
        std::printf("  ratio (ours / sftp)   : %7.2f\n", bestSftp / bestOurs);
    } catch (const std::exception& e) {
        std::cerr << "benchmark failed: " << e.what() << "\n";
        run("tail -n 20 '" + (work / "state" / "sftp" / "sshd.log").string() + "' >&2");
        status = 1;
    }
    run("bash '" + fixture + "' stop '" + (work / "state").string() + "'");
    fs::remove_all(work);
    return status;
}
