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

// A loopback port with no server behind it.
int unusedPort();

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A definition row; the columns given replace these defaults: a RAW single file,
    // tab-delimited with the column-name line, named by column fname, no archive,
    // no loop, the closing statement "DO 0".
    void define(const SqlRow& columns);
    // The settings row: the extract folder, no upload; the columns given replace these.
    void settings(const SqlRow& columns = {});
    // FTP (1) or SFTP (2) settings of the fixture servers into the settings row;
    // remote folder "in" of the server, password given or the fixture's.
    SqlRow ftpSettings(const std::string& password = {}) const;
    SqlRow sftpSettings(const std::string& password = {}) const;

    // The runner on the files and database above (built on first use).
    ExportRunner& runner();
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
    // A name unique to this test, for files on the shared transfer servers.
    std::string unique(const std::string& base) const { return tag + "-" + base; }
    std::string ftpRemote(const std::string& name) const;
    std::string sftpRemote(const std::string& name) const;
    // Entry names of a ZIP archive.
    std::vector<std::string> zipEntries(const std::filesystem::path& zip) const;
    // Log lines from the first export on (the memo's layout text left out).
    std::vector<std::string> logLines() const;
    long logged(const std::string& line) const;

    TempDir app{"norva-export"};
    TempDir out{"norva-export-out"};
    TempDir keys{"norva-export-keys"};
    std::filesystem::path parameterDb() const { return app / "parameter.db"; }
    ScriptedDialogs dialogs;
    ExportView view;
    MysqlConnection admin;
    std::string db, tag;
    int definitions = 0;
    std::vector<std::filesystem::path> remoteFiles;

private:
    std::unique_ptr<ExportRunner> runner_;
};

// Bytes of lines each ended by CR LF.
std::string crlf(std::initializer_list<std::string> lines);

}  // namespace norva::test
