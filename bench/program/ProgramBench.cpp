// The built program as an operator runs it: a program folder with Auto ticked and
// one RAW single-file definition, NorvaExportTools started offscreen, run to its
// end by itself. Each figure is the whole process, start to exit, and its peak
// resident memory, paired in the same round with the tool a user would otherwise use:
//   - RAW export of N rows (int, varchar(40), decimal, datetime, nullable text)
//     against `mariadb -B -N -e <query> > file` on the same server;
//   - the export followed by its SFTP upload (about 200 MiB) against the same
//     export without upload followed by OpenSSH `sftp -b`.
// Medians of the rounds, printed with their ratios (ours / theirs; below 1 is faster).
// Beside the export, its floor: the auto run's fixed 1 s timer plus the server's
// time to send the rows to a client that only drops them, over a session like
// the program's. No run of the program can take less.
//
//   norva_bench_program [rounds=5] [rows,rows,...=1000000,5000000] [sftp MiB=200, 0 skips]
//
// NORVA_BENCH_WRAP, when set, is a command put in front of the program in every
// run, split at spaces (e.g. "perf record -g -o /tmp/norva.perf --"), to profile
// the program exactly as measured.
#include <fcntl.h>
#include <mysql.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "FixtureMysql.h"
#include "ProgramLayout.h"
#include "platform/mysql/MysqlConnection.h"

namespace fs = std::filesystem;
using namespace norva::bench;

namespace {

std::string rowsQuery(long rows) {
    return "SELECT id, name, amount, created, note, 'export.txt' AS fname FROM bench WHERE id <= " +
           std::to_string(rows) + " ORDER BY id";
}

// The child's side of a measured run: stdout to `output` (or kept), stderr to
// `errors`, then the program. Only returns when exec failed.
int execWith(const std::vector<std::string>& argv, const fs::path& folder, const fs::path& output,
             const fs::path& errors) {
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) return 126;
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (err >= 0) ::dup2(err, 2);
    const int out = ::open(output.empty() ? "/dev/null" : output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) ::dup2(out, 1);
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    return 127;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Series {
    std::vector<double> seconds, mib;
    void add(const Measure& m) {
        seconds.push_back(m.seconds);
        mib.push_back(m.rssKb / 1024.0);
    }
};

std::string tail(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

class Bench {
public:
    Bench(const fs::path& work, FixtureEnv& mariadb) : work_(work), mariadb_(mariadb) {
        fs::create_directories(app_);
        fs::create_directories(out_);
        fs::copy_file(NORVA_PROGRAM, app_ / "NorvaExportTools", fs::copy_options::overwrite_existing);
        writeStartFiles(app_, mariadb_, /*autoRun=*/true);
        // The program runs offscreen and stores nothing outside the work folder.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_CONFIG_HOME", (work_ / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", work_.c_str(), 1);
    }

    // The auto run of the definition now in parameter.db: the program ends by itself.
    Measure program() {
        fs::remove(out_ / "export.txt");
        const fs::path log = work_ / "program.log";
        fs::remove(log);
        try {
            return measureChild([&] {
                std::vector<std::string> argv = {"/usr/bin/timeout", "900"};
                if (const char* wrap = std::getenv("NORVA_BENCH_WRAP")) {
                    std::istringstream words(wrap);
                    for (std::string w; words >> w;) argv.push_back(w);
                }
                argv.push_back((app_ / "NorvaExportTools").string());
                return execWith(argv, app_, {}, log);
            });
        } catch (const std::exception&) {
            std::fprintf(stderr, "program output:\n%s\n", tail(log).c_str());
            throw;
        }
    }

    Measure client(const std::string& query) {
        return measureChild([&] {
            return execWith({mariadb_["MARIADB_CLIENT"], "-B", "-N", "-e", query}, {}, work_ / "client.txt",
                            work_ / "client.log");
        });
    }

    // The server's time to send the rows, streamed and dropped over the program's kind of session.
    double bareFetch(const std::string& query) {
        norva::MysqlConnection conn;
        connectToFixture(conn, mariadb_);
        MYSQL* m = conn.handle();
        const auto start = std::chrono::steady_clock::now();
        if (mysql_real_query(m, query.data(), static_cast<unsigned long>(query.size())) != 0)
            throw std::runtime_error(mysql_error(m));
        MYSQL_RES* res = mysql_use_result(m);
        if (!res) throw std::runtime_error(mysql_error(m));
        while (mysql_fetch_row(res)) {
        }
        mysql_free_result(res);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void exportRows(long rows, int rounds) {
        writeDefinition(app_, rowsQuery(rows), out_);
        Series ours, theirs;
        std::vector<double> fetches;
        std::uintmax_t size = 0;
        for (int r = 0; r < rounds; ++r) {
            ours.add(program());
            const std::uintmax_t written = lineCheckedSize(rows);
            if (r > 0 && written != size) throw std::runtime_error("the export's size changed between rounds");
            size = written;
            theirs.add(client(rowsQuery(rows)));
            fetches.push_back(bareFetch(rowsQuery(rows)));
        }
        bytesPerRow_ = double(size) / rows;
        report("RAW export, " + std::to_string(rows) + " rows", "mariadb -B -N > file", ours, theirs, rounds, true);
        const double floor = 1.0 + median(fetches);
        std::printf("    floor: 1 s timer + bare fetch %.3f s = %.3f s, %.2fx the client\n", median(fetches), floor,
                    floor / median(theirs.seconds));
        std::printf("    file %.1f MiB (client's %.1f MiB)\n", size / 1048576.0,
                    fs::file_size(work_ / "client.txt") / 1048576.0);
        std::fflush(stdout);
    }

    void exportAndSftp(FixtureEnv& sftp, long tableRows, long mib, int rounds) {
        if (bytesPerRow_ <= 0) throw std::runtime_error("no export measured yet");
        const long rows = std::min(tableRows, long(std::ceil(mib * 1048576.0 / bytesPerRow_)));
        const std::string query = rowsQuery(rows);
        const std::string host = sftp["HOST"], port = sftp["PORT"], user = sftp["USER"], root = sftp["ROOT"];
        // The host key is trusted through a file beside the program.
        std::ofstream(app_ / (host + ".key")) << sftp["HOSTKEY_LINE"] << "\n";
        std::ofstream(work_ / "known_hosts") << "[" << host << "]:" << port << " " << sftp["HOSTKEY_LINE"] << "\n";
        // The password reaches sftp through the environment, never a file or the command line.
        std::ofstream(work_ / "askpass.sh") << "#!/bin/sh\nprintf '%s\\n' \"$NORVA_BENCH_PASSWORD\"\n";
        fs::permissions(work_ / "askpass.sh", fs::perms::owner_all);
        std::ofstream(work_ / "batch.txt")
            << "put " << (out_ / "export.txt").string() << " " << root << "/in/by-sftp.txt\n";
        ::setenv("NORVA_BENCH_PASSWORD", sftp["PASSWORD"].c_str(), 1);
        const std::vector<std::string> sftpCommand = {"/usr/bin/setsid",
                                                      "-w",
                                                      "/usr/bin/env",
                                                      "SSH_ASKPASS=" + (work_ / "askpass.sh").string(),
                                                      "SSH_ASKPASS_REQUIRE=force",
                                                      "sftp",
                                                      "-q",
                                                      "-o",
                                                      "BatchMode=no",
                                                      "-o",
                                                      "StrictHostKeyChecking=yes",
                                                      "-o",
                                                      "UserKnownHostsFile=" + (work_ / "known_hosts").string(),
                                                      "-P",
                                                      port,
                                                      "-b",
                                                      (work_ / "batch.txt").string(),
                                                      user + "@" + host};
        // Stored in plain text, as an older version stored it: the program accepts that.
        const Upload upload{2, host, port, user, sftp["PASSWORD"], root + "/in/"};

        Series ours, theirs;
        std::uintmax_t size = 0;
        for (int r = 0; r < rounds; ++r) {
            writeDefinition(app_, query, out_, upload);
            fs::remove(root + "/in/export.txt");
            ours.add(program());
            size = fs::file_size(out_ / "export.txt");
            if (!fs::exists(root + "/in/export.txt") || fs::file_size(root + "/in/export.txt") != size)
                throw std::runtime_error("the program's upload is missing or short");

            writeDefinition(app_, query, out_);
            const Measure exported = program();
            fs::remove(root + "/in/by-sftp.txt");
            const Measure sent = measureChild([&] { return execWith(sftpCommand, {}, {}, work_ / "sftp.log"); });
            if (fs::file_size(root + "/in/by-sftp.txt") != size) throw std::runtime_error("sftp's upload is short");
            theirs.add({exported.seconds + sent.seconds, std::max(exported.rssKb, sent.rssKb)});
        }
        report(
            "RAW export + SFTP upload, " + std::to_string(rows) + " rows, " + std::to_string(size / 1048576) + " MiB",
            "same export, then sftp -b", ours, theirs, rounds, false);
    }

private:
    // The export's size, after checking that it holds one line per row.
    std::uintmax_t lineCheckedSize(long rows) {
        const fs::path file = out_ / "export.txt";
        if (!fs::exists(file))
            throw std::runtime_error("the program wrote no file; see " + (work_ / "program.log").string());
        std::ifstream in(file, std::ios::binary);
        long lines = 0;
        std::vector<char> buffer(1 << 20);
        while (in) {
            in.read(buffer.data(), std::streamsize(buffer.size()));
            lines += std::count(buffer.data(), buffer.data() + in.gcount(), '\n');
        }
        if (lines != rows)
            throw std::runtime_error("the export holds " + std::to_string(lines) + " lines, not " +
                                     std::to_string(rows));
        return fs::file_size(file);
    }

    static void report(const std::string& task, const std::string& peer, const Series& ours, const Series& theirs,
                       int rounds, bool memory) {
        const double os = median(ours.seconds), ts = median(theirs.seconds);
        const double om = median(ours.mib), tm = median(theirs.mib);
        std::printf("%s (whole process, median of %d)\n", task.c_str(), rounds);
        std::printf("    NorvaExportTools          %8.3f s   peak RSS %7.1f MiB\n", os, om);
        std::printf("    %-25s %8.3f s   peak RSS %7.1f MiB\n", peer.c_str(), ts, tm);
        std::printf("    ratio                     %8.2fx", os / ts);
        if (memory) std::printf("   RSS      %7.2fx", om / tm);
        std::printf("\n    all rounds, ours:");
        for (const double s : ours.seconds) std::printf(" %.2f", s);
        std::printf("  theirs:");
        for (const double s : theirs.seconds) std::printf(" %.2f", s);
        std::printf("\n");
        std::fflush(stdout);
    }

    fs::path work_, app_ = work_ / "app", out_ = work_ / "out";
    FixtureEnv& mariadb_;
    double bytesPerRow_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 5;
    std::vector<long> sizes;
    {
        std::stringstream list(argc > 2 ? argv[2] : "1000000,5000000");
        std::string item;
        while (std::getline(list, item, ',')) sizes.push_back(std::stol(item));
    }
    const long sftpMiB = argc > 3 ? std::stol(argv[3]) : 200;
    if (sizes.empty() || rounds < 1) {
        std::fprintf(stderr, "usage: norva_bench_program [rounds] [rows,rows,...] [sftp MiB]\n");
        return 2;
    }
    // Enough rows for the upload too: these rows take at least 50 bytes of text each.
    const long tableRows = std::max(*std::max_element(sizes.begin(), sizes.end()), sftpMiB * 1048576 / 50);

    const fs::path work = workFolder("program");
    fs::permissions(work, fs::perms::owner_all);
    return withFixture(
        "mariadb", work,
        [&](FixtureEnv& mariadb) {
            Bench bench(work, mariadb);
            fillBenchTable(mariadb, tableRows);
            for (const long rows : sizes) bench.exportRows(rows, rounds);
            if (sftpMiB <= 0) return;
            const fs::path sftpState = work / "sftp-state";
            fs::create_directories(sftpState);
            if (!startFixture("sftp", sftpState, true)) throw std::runtime_error("cannot start the sftp fixture");
            try {
                FixtureEnv sftp = fixtureEnv("sftp", sftpState);
                bench.exportAndSftp(sftp, tableRows, sftpMiB, rounds);
            } catch (...) {
                stopFixture("sftp", sftpState, true);
                throw;
            }
            stopFixture("sftp", sftpState, true);
        },
        true);
}
