// Writes a table of mixed column types (1,000,000 rows by default) from a
// throwaway MariaDB server to a tab-delimited file, once through MysqlQuery
// (open, walk, value text) and once with the `mariadb` client's batch output,
// best of a few rounds each, and prints the times, the peak memory and the ratios.
//
//   norva_bench_mysql [rows] [rounds]
#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "FixtureMysql.h"
#include "platform/mysql/MysqlConnection.h"
#include "platform/mysql/MysqlQuery.h"

namespace fs = std::filesystem;
using namespace norva::bench;

namespace {

// One query for both exports, ordered by id, so the two files hold the rows in the same order.
const char* kSelect = "SELECT id, name, amount, created, due, active, note FROM bench ORDER BY id";

// The export loop of the RAW writers: value text joined by tabs, CR LF line ends.
std::size_t exportWithQuery(norva::MysqlConnection& conn, const fs::path& file, double& openSeconds) {
    norva::MysqlQuery q(conn, "qPending");
    q.setSQL(kSelect);
    // The open is timed on its own and handed back through openSeconds, apart from the whole loop
    // that the caller times.
    const auto start = Clock::now();
    q.open();
    openSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Binary mode, so the CR LF ends are written byte for byte.
    std::FILE* out = std::fopen(file.c_str(), "wb");
    // The line buffer is reused across rows; clear() keeps its capacity, so long rows do not
    // allocate again each time.
    std::string line;
    std::size_t rows = 0;
    const int columns = q.fieldCount();
    for (; !q.eof(); q.next()) {
        line.clear();
        for (int c = 0; c < columns; ++c) {
            // A tab goes before every column but the first, so the seven selected columns give six
            // tabs per line.
            if (c) line.push_back('\t');
            q.appendValueText(c, line);
        }
        // Each line ends in CR LF, which makes this file one byte per row longer than the client's
        // LF-ended output.
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), out);
        ++rows;
    }
    std::fclose(out);
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::stol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
    // The C locale keeps printf's decimal point a '.' whatever the environment sets.
    std::setlocale(LC_ALL, "C");
    const fs::path work = workFolder("mysql");
    return withFixture("mariadb", work, [&](FixtureEnv& env) {
        norva::MysqlConnection conn;
        connectToFixture(conn, env);
        conn.execute(
            "CREATE TABLE bench (id INT PRIMARY KEY, name VARCHAR(40) CHARACTER SET latin1, amount DECIMAL(12,2), "
            "created DATETIME, due DATE, active TINYINT(1), note TEXT CHARACTER SET latin1)");
        // seq_1_to_N is MariaDB's sequence table yielding 1..N. For example, seq 10 gives amount
        // 12.50, active 0 and a NULL note, since every tenth row's note is NULL, while due cycles
        // through 500 days.
        conn.execute(
            "INSERT INTO bench SELECT seq, CONCAT('customer ', seq, ' \xC3\xA9'), seq * 1.25, "
            "'2024-01-01 00:00:00' + INTERVAL seq SECOND, '2024-01-01' + INTERVAL (seq % 500) DAY, "
            "seq % 2, IF(seq % 10 = 0, NULL, 'a note') FROM seq_1_to_" +
            std::to_string(rows));

        const fs::path ours = work / "ours.txt";
        const fs::path theirs = work / "client.txt";
        // Large starting values, so the first round always becomes the best.
        double bestOurs = 1e9, bestClient = 1e9, open = 0, bestOpen = 1e9;
        std::size_t written = 0;
        for (int r = 0; r < rounds; ++r) {
            const double took = seconds([&] { written = exportWithQuery(conn, ours, open); });
            // The comma operator keeps bestOpen from the same round as bestOurs.
            if (took < bestOurs) bestOurs = took, bestOpen = open;

            bestClient = std::min(bestClient, seconds([&] {
                                      if (run("'" + env["MARIADB_CLIENT"] + "' --batch --skip-column-names -e '" +
                                              kSelect + "' > '" + theirs.string() + "'") != 0)
                                          throw std::runtime_error("the mariadb client failed");
                                  }));
        }
        // written holds the last round's count, which must equal the rows inserted.
        if (written != static_cast<std::size_t>(rows)) throw std::runtime_error("row count differs");
        // Read after all rounds, so our figure spans the whole process, table fill included, while
        // the children's figure covers the client processes run through the shell.
        const long rssOurs = maxRssKb(RUSAGE_SELF);
        const long rssClient = maxRssKb(RUSAGE_CHILDREN);
        std::printf("rows                     %ld (best of %d)\n", rows, rounds);
        std::printf("MysqlQuery value text    %.3f s  %.0f rows/s  file %.1f MB  peak RSS %ld MB\n", bestOurs,
                    rows / bestOurs, fs::file_size(ours) / 1e6, rssOurs / 1024);
        std::printf("  of which open (fetch)  %.3f s\n", bestOpen);
        std::printf("mariadb --batch          %.3f s  %.0f rows/s  file %.1f MB  peak RSS %ld MB\n", bestClient,
                    rows / bestClient, fs::file_size(theirs) / 1e6, rssClient / 1024);
        std::printf("time ratio (ours/client) %.2f\n", bestOurs / bestClient);
        std::printf("RSS ratio  (ours/client) %.2f\n", static_cast<double>(rssOurs) / rssClient);
    });
}
