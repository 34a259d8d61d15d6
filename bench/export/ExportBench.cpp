// Exports a table of 1,000,000 rows (int, varchar, decimal, datetime, nullable
// text) from a throwaway MariaDB server with the Test action of a RAW single-file
// definition, and the same query with `mariadb --batch --skip-column-names` into a
// file. Each runs in a child process of its own, best of a few rounds; the figures
// are the wall time from start to exit and the child's peak resident memory. The
// runner's view is the main window, offscreen (the whole program: norva_bench_program).
//
//   norva_bench_export [rows] [rounds]
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "ProgramLayout.h"
#include "SilentDialogs.h"
#include "app/ExportRunner.h"
#include "app/FFMain.h"
#include "app/RunnerParts.h"

namespace fs = std::filesystem;
using namespace norva::bench;

namespace {

const char* kQuery = "SELECT id, name, amount, created, note, 'export.txt' AS fname FROM bench ORDER BY id";

// The main window, offscreen, as the export's view: the bar and the log cost what
// they cost in the program. It notes when the rows are there (the bar's first
// setting) and when the file is complete (the first log line), to show where the
// time goes.
class TimedWindow : public norva::RunnerView {
public:
    explicit TimedWindow(norva::TFMain& window) : window_(window) {}
    Clock::time_point start = Clock::now(), fetched, written;
    void appendLog(const std::string& line) override {
        if (written == Clock::time_point()) written = Clock::now();
        window_.appendLog(line);
    }
    void repaintLog() override { window_.repaintLog(); }
    void clearLog() override { window_.clearLog(); }
    void setProgress(int position, int max) override {
        if (position == 0 && fetched == Clock::time_point()) fetched = Clock::now();
        window_.setProgress(position, max);
    }
    bool autoChecked() const override { return false; }
    void setAutoChecked(bool) override {}
    void clickTest() override {}
    void closeMainWindow() override {}
    void requestQuit() override {}

private:
    norva::TFMain& window_;
};

class PrintedBoxes : public norva::Dialogs {
public:
    void error(const std::string&, const std::string& text) override { failed(text); }
    void warning(const std::string&, const std::string& text) override { failed(text); }
    void information(const std::string&, const std::string& text) override { failed(text); }
    Answer confirm(const std::string&, const std::string& text) override {
        failed(text);
        return Answer::Cancel;
    }
    static void failed(const std::string& text) {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        std::exit(3);
    }
};

// The child: the Test action on the one definition of <app>/parameter.db.
int exportChild(const fs::path& app, const fs::path& stateDir) {
    auto env = fixtureEnv("mariadb", stateDir);
    int argc = 1;
    char name[] = "norva_bench_export";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The window's own start-up over an empty folder ends in a box nobody answers.
    QTemporaryDir folder;
    norva::bench::SilentDialogs quiet;
    norva::TFMain window(&quiet, QDir(folder.path()).absolutePath().toStdString());
    window.show();
    QApplication::processEvents();
    TimedWindow view(window);
    PrintedBoxes boxes;
    norva::ExportRunner runner(view, boxes, app.string() + "/");
    norva::RunnerParts parts(runner);
    parts.Mysql.server = env["HOST"];
    parts.Mysql.port = std::stoi(env["PORT"]);
    parts.Mysql.username = env["USER"];
    parts.Mysql.password = env["PASSWORD"];
    parts.Mysql.database = env["DATABASE"];
    parts.Lite.database = (app / "parameter.db").string();
    parts.TQuery.open();
    parts.TParameter.open();
    runner.BTestClick();
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    std::printf("  ours: query and fetch %.3f s, writing the file %.3f s, rest %.3f s\n",
                seconds(view.fetched - view.start), seconds(view.written - view.fetched),
                seconds(Clock::now() - view.written));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::stol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
    std::setlocale(LC_ALL, "C");
    const fs::path work = workFolder("export");
    const fs::path state = work / "state", app = work / "app", out = work / "out";
    fs::create_directories(app);
    fs::create_directories(out);
    return withFixture(
        "mariadb", work,
        [&](FixtureEnv& env) {
            const std::string mariadb = env["MARIADB_CLIENT"];
            fillBenchTable(env, rows);
            writeDefinition(app, kQuery, out);

            const fs::path theirs = work / "client.txt";
            Measure ours, client;
            for (int r = 0; r < rounds; ++r) {
                const Measure o = measureChild([&] { return exportChild(app, state); });
                if (o.seconds < ours.seconds) ours = o;
                const Measure c = measureChild([&] {
                    const std::string cmd = "exec '" + mariadb + "' --batch --skip-column-names -e \"" + kQuery +
                                            "\" > '" + theirs.string() + "'";
                    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
                    return 127;
                });
                if (c.seconds < client.seconds) client = c;
            }
            const fs::path file = out / "export.txt";
            std::printf("rows                          %ld (best of %d)\n", rows, rounds);
            std::printf("RAW single file (Test action) %.3f s  %.0f rows/s  file %.1f MB  peak RSS %ld MB\n",
                        ours.seconds, rows / ours.seconds, fs::file_size(file) / 1e6, ours.rssKb / 1024);
            std::printf("mariadb --batch -N > file     %.3f s  %.0f rows/s  file %.1f MB  peak RSS %ld MB\n",
                        client.seconds, rows / client.seconds, fs::file_size(theirs) / 1e6, client.rssKb / 1024);
            std::printf("time ratio (ours/client)      %.2f\n", ours.seconds / client.seconds);
            std::printf("RSS ratio  (ours/client)      %.2f\n", static_cast<double>(ours.rssKb) / client.rssKb);
        },
        true);
}
