#pragma once
// A throwaway installation for export tests: parameter.db with definitions and
// settings, a database of its own on the MariaDB fixture, an extract folder, and a
// runner driven as the main window drives it (recording view, scripted boxes).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingView.h"
#include "ScriptedDialogs.h"
#include "SqliteFile.h"
#include "TestSupport.h"
#include "app/ExportRunner.h"
#include "app/RunnerParts.h"

namespace norva::test {

// A view that also keeps every progress step and can act on a log line.
class ExportView : public RecordingView {
public:
    void setProgress(int position, int max) override {
        RecordingView::setProgress(position, max);
        steps.emplace_back(position, max);
    }
    void appendLog(const std::string& line) override {
        RecordingView::appendLog(line);
        if (onLog) onLog(line);
    }
    std::vector<std::pair<int, int>> steps;
    std::function<void(const std::string&)> onLog;
};

class ExportTest : public ::testing::Test {
protected:
    // Temp folder "norva-export*", test databases "norva_x<run id>".
    ExportTest();
    // Temp folder folderStem*, holding app, out and keys; test databases dbStem<run id>.
    ExportTest(const std::string& folderStem, const std::string& dbStem);

    void SetUp() override;
    void TearDown() override;

    // Points `c` at the MariaDB server that holds the test database: the fixture's,
    // unless a test brings a server of its own.
    virtual void serverAccount(MysqlConnection& c) const;

    // The definition row that define() starts from: a RAW single file,
    // tab-delimited with the column-name line, named by column fname, no archive,
    // no loop, the closing statement "DO 0".
    virtual SqlRow definitionDefaults() const;
    // A definition row: definitionDefaults() with the columns given replacing them.
    void define(const SqlRow& columns);
    // The settings row: the extract folder, no upload; the columns given replace these.
    void settings(const SqlRow& columns = {});
    // FTP (1) or SFTP (2) settings of the fixture servers into the settings row;
    // remote folder "in" of the server, password given or the fixture's.
    SqlRow ftpSettings(const std::string& password = {}) const;
    SqlRow sftpSettings(const std::string& password = {}) const;

    // The runner on the files and database above (built on first use).
    ExportRunner& runner();
    // Its components, through the tests' seam.
    RunnerParts parts() { return RunnerParts(runner()); }
    // The Test button as the window handles it: a failure shows the standard error
    // box, a silent abort nothing.
    void clickTest();
    // The auto timer's tick as the window handles it.
    void autoTick();

    // Statements on the test database over a connection of the test's own.
    void sql(const std::string& statement);
    // Rows of a query, each value as its text (NULL as "NULL").
    std::vector<std::vector<std::string>> rows(const std::string& query);
    std::string value(const std::string& query);

    std::string extract() const { return out.slash(); }
    std::string outFile(const std::string& name) const { return readFile(out / name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(out / name); }
    // Files (not folders) directly in the extract folder, sorted.
    std::vector<std::string> outFiles() const;
    // What lies in the test's own folder besides app, out and keys: files that names
    // leading out of the extract folder left there.
    std::vector<std::string> strays() const;
    // A name unique to this test, for files on the shared transfer servers.
    std::string unique(const std::string& base) const { return tag + "-" + base; }
    // Where a file uploaded into the remote folder "in" lands on the server.
    std::filesystem::path ftpRemote(const std::string& name) const;
    std::filesystem::path sftpRemote(const std::string& name) const;
    // Remembers remote files for removal at the end of the test.
    void remember(const std::filesystem::path& remote) { remoteFiles.push_back(remote); }
    // An archive of an earlier run in the extract folder, holding the entry "stale.txt",
    // which a fresh archive of its name must not keep.
    void staleArchive(const std::string& name);
    // Entry names of a ZIP archive ({"<missing>"} without the file, none for a 0-byte file).
    std::vector<std::string> zipEntries(const std::filesystem::path& zip) const;
    // An entry's bytes.
    std::string zipEntry(const std::filesystem::path& zip, const std::string& entry) const;
    // Log lines from the first export on (the memo's layout text left out).
    std::vector<std::string> logLines() const;
    long logged(const std::string& line) const;
    std::vector<std::string> errorBoxes() const { return dialogs.texts(); }

    // The test's own folder: the program folder, the extract folder and the host keys
    // are inside it, and a name that leads out of the extract folder lands in it.
    TempDir own;
    TempDir app;
    TempDir out;
    TempDir keys;
    std::filesystem::path parameterDb() const { return app / "parameter.db"; }
    ScriptedDialogs dialogs;
    ExportView view;
    MysqlConnection admin;
    // runId: process and test number, unique to this test; tag: the test's names.
    std::string db, runId, tag;
    int definitions = 0;
    std::vector<std::filesystem::path> remoteFiles;

private:
    std::string dbStem_;
    std::unique_ptr<ExportRunner> runner_;
};

// Bytes of lines each ended by CR LF.
std::string crlf(std::initializer_list<std::string> lines);

}  // namespace norva::test
