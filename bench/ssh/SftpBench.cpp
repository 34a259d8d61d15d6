// Uploads a 200 MB file over loopback to the fixture's sshd, once with the program's
// SftpUploader and once with OpenSSH's `sftp -b` (password through SSH_ASKPASS), best
// of a few rounds each, and prints both throughputs and their ratio. The uploader is
// the main window's own, offscreen: its lines ("File uploaded" per 32 KiB block) go
// into the window's log as in the program. Needs root, like the sftp fixture.
//
//   norva_bench_sftp [megabytes] [rounds]
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "SilentDialogs.h"
#include "app/ExportRunner.h"
#include "app/FFMain.h"
#include "app/RunnerParts.h"
#include "platform/transfer/ssh/SftpUploader.h"

namespace fs = std::filesystem;
using namespace norva::bench;

namespace {

void writeText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// CPU seconds (user and system) of this process so far.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 200;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
    const fs::path work = workFolder("sftp");
    fs::create_directories(work / "local");
    fs::create_directories(work / "keys");
    fs::permissions(work, fs::perms::owner_all);
    const auto showSshdLog = [&] { run("tail -n 20 '" + (work / "state" / "sftp" / "sshd.log").string() + "' >&2"); };
    return withFixture(
        "sftp", work,
        [&](FixtureEnv& env) {
            const std::string host = env["HOST"], port = env["PORT"], user = env["USER"], root = env["ROOT"];

            // Incompressible data.
            const fs::path local = work / "local" / "bench.bin";
            writeRandomFile(local, megabytes);
            const double bytes = double(fs::file_size(local));

            writeText(work / "keys" / (host + ".key"), env["HOSTKEY_LINE"] + "\n");
            writeText(work / "known_hosts", "[" + host + "]:" + port + " " + env["HOSTKEY_LINE"] + "\n");
            // The password reaches sftp through the environment, never a file or the command line.
            writeText(work / "askpass.sh", "#!/bin/sh\nprintf '%s\\n' \"$NORVA_BENCH_PASSWORD\"\n");
            fs::permissions(work / "askpass.sh", fs::perms::owner_all);
            writeText(work / "batch.txt", "put " + local.string() + " " + root + "/in/by-sftp.bin\n");
            ::setenv("NORVA_BENCH_PASSWORD", env["PASSWORD"].c_str(), 1);
            const std::string sftpCommand = "SSH_ASKPASS='" + (work / "askpass.sh").string() +
                                            "' SSH_ASKPASS_REQUIRE=force setsid -w sftp -q"
                                            " -o BatchMode=no -o StrictHostKeyChecking=yes -o UserKnownHostsFile='" +
                                            (work / "known_hosts").string() + "' -P " + port + " -b '" +
                                            (work / "batch.txt").string() + "' " + user + "@" + host +
                                            " </dev/null >/dev/null";

            QTemporaryDir programFolder;
            norva::bench::SilentDialogs boxes;
            norva::TFMain window(&boxes, QDir(programFolder.path()).absolutePath().toStdString());
            window.show();
            QApplication::processEvents();
            norva::SftpUploader& up = norva::RunnerParts(window.runner()).ScSFTP;
            up.ScFileStorage1.setFolder(work / "keys");
            const norva::SftpSettings settings{
                (work / "local").string() + "/", host, port, user, env["PASSWORD"], root + "/in/"};

            double bestOurs = 1e9, bestSftp = 1e9, bestSerial = 1e9, bestCpu = 1e9;
            for (int r = 0; r < rounds; ++r) {
                window.clearLog();
                const double cpu = cpuSeconds();
                bestOurs = std::min(bestOurs, seconds([&] { up.UploadSFTPFile("bench.bin", settings); }));
                bestCpu = std::min(bestCpu, cpuSeconds() - cpu);
                const QString log = window.findChild<QPlainTextEdit*>(QStringLiteral("MInfo"))->toPlainText();
                // One per 32 KiB block and one for the closed file.
                if (log.count(QStringLiteral("File uploaded")) != qsizetype((bytes + 32767) / 32768) + 1)
                    throw std::runtime_error("the log does not hold one line per block");
                if (fs::file_size(root + "/in/bench.bin") != fs::file_size(local))
                    throw std::runtime_error("size differs");

                // The same with one write request at a time, to show what the pipeline buys.
                up.ScSFTPClient.setMaxRequests(1);
                bestSerial = std::min(bestSerial, seconds([&] { up.UploadSFTPFile("bench.bin", settings); }));
                up.ScSFTPClient.setMaxRequests(64);

                bestSftp = std::min(bestSftp, seconds([&] {
                                        if (run(sftpCommand) != 0) throw std::runtime_error("sftp failed");
                                    }));
                if (fs::file_size(root + "/in/by-sftp.bin") != fs::file_size(local))
                    throw std::runtime_error("sftp size differs");
            }
            const double mb = bytes / 1e6;
            std::printf("SFTP upload of %zu MiB (%.0f MB) on loopback, best of %d rounds\n", megabytes, mb, rounds);
            std::printf("  SftpUploader (libssh) : %7.3f s  %8.1f MB/s\n", bestOurs, mb / bestOurs);
            std::printf("  same, 1 request/time  : %7.3f s  %8.1f MB/s\n", bestSerial, mb / bestSerial);
            std::printf("  OpenSSH sftp -b       : %7.3f s  %8.1f MB/s\n", bestSftp, mb / bestSftp);
            std::printf("  ours, CPU of this side: %7.3f s\n", bestCpu);
            std::printf("  time ratio (ours/sftp): %7.2f\n", bestOurs / bestSftp);
        },
        false, showSshdLog);
}
