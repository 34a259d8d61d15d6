#pragma once
// A throwaway installation for the header/detail/footer layouts: parameter.db with
// one definition and the settings, a database of its own on the MariaDB fixture
// holding orders and their lines, an extract folder, and the runner driven the way
// the main window drives it.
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

// A view that can act on each log line as it is written.
class HeadDetailView : public RecordingView {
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

class HeadDetailTest : public ::testing::Test {
public:
    std::string prefix() const { return prefix_; }
    // Names of order i's text file and archive (as the data holds them).
    std::string txt(int i) const { return prefix_ + "o" + std::to_string(i) + ".txt"; }
    std::string zip(int i) const { return prefix_ + "Z" + std::to_string(i) + ".zip"; }
    // The golden lines of orders 1..3 with the default queries: header, detail and
    // footer, each after its column-name line when `names`.
    std::string block(int i, bool names = true, bool footer = true) const;

protected:
    void SetUp() override;
    void TearDown() override;

    // The test database: orders 1..n (id, customer, fname = "<p>o<id>.txt",
    // zname = "<p>Z<id>"), order_lines, and the table delivered(oid, customer) that
    // the closing statements write. <p> is prefix(), unique to this test.
    void makeOrders(int n);

    // The definition; the columns given replace these defaults: engine RAW, "Single"
    // header/detail, ";" delimiter with column names, named by fname, SetVar1 oid and
    // SetVar2 customer, the header, detail and footer queries below, no archive, and
    // the closing statement that records @oid and @customer in delivered.
    void define(const SqlRow& columns);
    // The settings row: the extract folder, no upload; the columns given are added.
    void settings(const SqlRow& columns = {});
    SqlRow ftpSettings(const std::string& password = {}) const;
    SqlRow sftpSettings(const std::string& password = {}) const;

    ExportRunner& runner();
    // The Test button as the window handles it: a failure shows the standard error box.
    void clickTest();

    void sql(const std::string& statement);
    std::vector<std::vector<std::string>> rows(const std::string& query);
    // Rows the closing statements wrote, "oid/customer" each, in insertion order.
    std::vector<std::string> delivered();


    std::string extract() const { return out.slash(); }
    std::string outFile(const std::string& name) const { return readFile(out / name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(out / name); }
    std::vector<std::string> outFiles() const;
    std::vector<std::string> zipEntries(const std::filesystem::path& zip) const;
    // An entry's bytes.
    std::string zipEntry(const std::filesystem::path& zip, const std::string& entry) const;
    long logged(const std::string& line) const;
    std::vector<std::string> errorBoxes() const { return dialogs.texts(); }

    std::filesystem::path ftpRemote(const std::string& name) const;
    std::filesystem::path sftpRemote(const std::string& name) const;
    // Remembers remote files for removal at the end of the test.
    void remember(const std::filesystem::path& remote) { remoteFiles_.push_back(remote); }

    TempDir app{"norva-hd"};
    TempDir out{"norva-hd-out"};
    TempDir keys{"norva-hd-keys"};
    ScriptedDialogs dialogs;
    HeadDetailView view;
    MysqlConnection admin;
    std::string db;

private:
    std::string prefix_;
    std::vector<std::filesystem::path> remoteFiles_;
    std::unique_ptr<ExportRunner> runner_;
};

// The header, detail and footer queries of the default definition.
extern const char* const kHeaderSql;
extern const char* const kDetailSql;
extern const char* const kFooterSql;

// Bytes of lines each ended by CR LF.
std::string crlf(std::initializer_list<std::string> lines);

}  // namespace norva::test
