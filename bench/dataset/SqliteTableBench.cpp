// Reading and saving rows through SqliteTable against the sqlite3 command-line
// tool, the way a user would otherwise read or change parameter.db.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

#include "platform/dataset/SqliteTable.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall time since start in seconds, on the steady clock so that a change of the system clock
// cannot skew a result.
double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The second field of /proc/self/statm is the resident page count, scaled to KiB by the page size.
// With 4096-byte pages the factor is 4, so 2500 pages give 10000 KiB. If the file cannot be read,
// both fields stay 0 and the result is 0.
long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The time includes the shell's and the tool's start-up. Any non-zero status ends the whole bench
// with exit code 1, so no ratio is printed against a failed command.
double runShell(const std::string& command) {
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::cerr << "failed: " << command << "\n";
        std::exit(1);
    }
    return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int posts = argc > 2 ? std::atoi(argv[2]) : 500;
    // The process id in the folder name keeps bench runs started side by side out of each other's
    // files.
    auto dir = std::filesystem::temp_directory_path() / ("norva-bench-dataset-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "parameter.db").string();

    norva::SqliteConnection conn(path);
    conn.forceCreate = true;
    conn.execute(
        "CREATE TABLE parameter (ExtractPath CHAR(100) PRIMARY KEY, ftp_enable SMALLINT DEFAULT 0, "
        "ftp_host CHAR(50), ftp_username CHAR(30), ftp_password CHAR(30), ftp_changedir CHAR(30), "
        "ftp_portno INT DEFAULT 21, version_no INT DEFAULT 1)");
    // One transaction around every insert, so the fill commits once and not once per row.
    conn.begin();
    for (int i = 0; i < rows; ++i)
        conn.execute("INSERT INTO parameter VALUES (?, 1, 'ftp.example.com', 'user', 'secret', '/in', 21, 1)",
                     {"/data/export/" + std::to_string(i) + "/"});
    conn.commit();
    conn.close();

    // Read every row and every value as text.
    long before = residentKiB();
    auto start = Clock::now();
    std::size_t bytes = 0;
    {
        norva::SqliteConnection reader(path);
        norva::SqliteTable table(reader, "parameter", "TParameter");
        // The same order as the CLI's ORDER BY, so both read the rows in the same sequence.
        table.orderFields = "ExtractPath";
        table.open();
        for (table.first(); !table.eof(); table.next())
            for (int f = 0; f < table.fieldCount(); ++f) bytes += table.field(f).asString().size();
        // Taken before the CLI starts. The difference from the earlier reading is reported as the
        // memory for the cached rows.
        long after = residentKiB();
        double ours = seconds(start);
        double cli = runShell("sqlite3 -batch -separator '|' '" + path +
                              "' 'SELECT * FROM parameter ORDER BY ExtractPath' > /dev/null");
        std::printf("read %d rows (%zu bytes of text): SqliteTable %.3f s, sqlite3 CLI %.3f s, ratio %.2f\n", rows,
                    bytes, ours, cli, ours / cli);
        // (after - before) is in KiB, so multiplying by 1024 gives bytes, which are compared with
        // the file's size in bytes.
        std::printf("memory for the cached rows: %.1f MiB resident, file %.1f MiB, ratio %.2f\n",
                    (after - before) / 1024.0, std::filesystem::file_size(path) / 1048576.0,
                    (after - before) * 1024.0 / std::filesystem::file_size(path));
    }
    // The update script is written before any timing starts.
    std::string script = (dir / "updates.sql").string();
    {
        std::ofstream out(script);
        for (int i = 0; i < posts; ++i)
            out << "UPDATE parameter SET ftp_host = 'cli" << i << "' WHERE ExtractPath = '/data/export/" << i
                << "/';\n";
    }
    // Save single rows, each committed by itself, as the settings window does.
    double ours = 0;
    {
        norva::SqliteConnection writer(path);
        norva::SqliteTable table(writer, "parameter");
        table.open();
        // Timing starts after open(), so only the per-row edit and post steps are counted.
        start = Clock::now();
        for (int i = 0; i < posts; ++i) {
            // Record numbers here run from 1, so the loop visits records 1 through posts.
            table.setRecNo(i + 1);
            table.edit();
            table.fieldByName("ftp_host").setString("host" + std::to_string(i));
            table.post();
        }
        ours = seconds(start);
    }
    double cli = runShell("sqlite3 -batch '" + path + "' < '" + script + "'");
    std::printf("save %d rows one by one: SqliteTable %.3f s, sqlite3 CLI %.3f s, ratio %.2f\n", posts, ours, cli,
                ours / cli);
    std::filesystem::remove_all(dir);
    return 0;
}
