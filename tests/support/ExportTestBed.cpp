/*
 * Builds a throwaway export installation for each test. SetUp connects the admin account to the
 * fixture server, creates a fresh latin1 database and an empty parameter.db in the app folder, and
 * define() and settings() then add rows to that file. runner() builds the ExportRunner on its
 * first call, wired to that database, parameter.db and the keys folder. clickTest() and autoTick()
 * drive the runner the way the window does. TearDown drops the runner before the database, then
 * deletes the remote files the test remembered, and the remaining helpers inspect the extract
 * folder, ZIP archives and the recorded log.
 */
#include "ExportTestBed.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <sstream>

#include "ParameterDb.h"
#include "platform/mysql/MysqlQuery.h"

namespace fs = std::filesystem;

namespace norva::test {

// Each line gets its own CR LF, so {"a", "b"} gives "a\r\nb\r\n" and an empty list gives an empty
// string.
std::string crlf(std::initializer_list<std::string> lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += l + "\r\n";
    return bytes;
}

ExportTest::ExportTest() : ExportTest("norva-export", "norva_x") {}

// app, out and keys are made inside own, which the header declares first, so own is built before
// them.
ExportTest::ExportTest(const std::string& folderStem, const std::string& dbStem)
    : own(folderStem), app(own, "app"), out(own, "out"), keys(own, "keys"), dbStem_(dbStem) {}

void ExportTest::SetUp() {
    std::setlocale(LC_ALL, "C");
    serverAccount(admin);
    // No database is selected when connecting, because the test database does not exist yet.
    admin.database.clear();
    admin.connect();
    // The counter is shared by every test in the process, and the process id separates parallel
    // processes: pid 4312 on its third test gives runId "4312_2" and db "norva_x4312_2".
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    runId = std::to_string(::getpid()) + "_" + std::to_string(counter++);
    db = dbStem_ + runId;
    // Parameterized test names contain '/', which is replaced so the tag can be part of a file
    // name on the transfer servers.
    tag = std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(::getpid());
    std::replace(tag.begin(), tag.end(), '/', '_');
    admin.execute("CREATE DATABASE " + db + " CHARACTER SET latin1");
    admin.execute("USE " + db);
    admin.database = db;
    // Default options, so parameter.db gets the Current schema.
    createParameterDb(parameterDb());
}

void ExportTest::TearDown() {
    // The runner goes before its database is dropped.
    runner_.reset();
    // A failed drop is ignored so that TearDown does not throw.
    try {
        admin.execute("DROP DATABASE IF EXISTS " + db);
    } catch (const std::exception&) {
    }
    for (const auto& p : remoteFiles) fs::remove(p);
}

void ExportTest::serverAccount(MysqlConnection& c) const {
    c.server = fixtureValue("mariadb", "HOST");
    c.port = fixtureInt("mariadb", "PORT");
    c.username = fixtureValue("mariadb", "USER");
    c.password = fixtureValue("mariadb", "PASSWORD");
}

// define() increments the counter before calling this, so the first definition gets Seq "1" and
// Description "definition 1".
SqlRow ExportTest::definitionDefaults() const {
    return {{"Seq", std::to_string(definitions)},
            {"Description", "definition " + std::to_string(definitions)},
            {"ExtractionMethod", "Single"},
            {"WithFieldName", "1"},
            {"FieldDelimeter", "TAB"},
            {"FieldName4Filename", "fname"},
            {"FieldName4ZipFileName", ""},
            {"QueryLoop", ""},
            {"QueryPending", "SELECT 1 AS id, 'x.txt' AS fname"},
            {"HeaderAndDetail", "0"},
            {"QueryExecAfter", "DO 0"},
            {"ExtractEngine", "RAW"},
            {"set_var_query_bf_pending", ""}};
}

void ExportTest::define(const SqlRow& columns) {
    ++definitions;
    addDefinition(parameterDb(), withColumns(definitionDefaults(), columns));
}

void ExportTest::settings(const SqlRow& columns) {
    addSettings(parameterDb(), withColumns({{"ExtractPath", extract()}, {"ftp_enable", "0"}}, columns));
}

SqlRow ExportTest::ftpSettings(const std::string& password) const {
    return {{"ftp_enable", "1"},
            {"ftp_host", fixtureValue("ftp", "HOST")},
            {"ftp_portno", fixtureValue("ftp", "PORT")},
            {"ftp_username", fixtureValue("ftp", "USER")},
            {"ftp_password", password.empty() ? fixtureValue("ftp", "PASSWORD") : password},
            {"ftp_changedir", "in"}};
}

// Unlike FTP's relative "in", the SFTP remote folder is the fixture root plus "/in/".
SqlRow ExportTest::sftpSettings(const std::string& password) const {
    return {{"ftp_enable", "2"},
            {"ftp_host", fixtureValue("sftp", "HOST")},
            {"ftp_portno", fixtureValue("sftp", "PORT")},
            {"ftp_username", fixtureValue("sftp", "USER")},
            {"ftp_password", password.empty() ? fixtureValue("sftp", "PASSWORD") : password},
            {"ftp_changedir", fixtureValue("sftp", "ROOT") + "/in/"}};
}

fs::path ExportTest::ftpRemote(const std::string& name) const {
    return fs::path(fixtureValue("ftp", "ROOT")) / "in" / name;
}

fs::path ExportTest::sftpRemote(const std::string& name) const {
    return fs::path(fixtureValue("sftp", "ROOT")) / "in" / name;
}

// The first call builds and wires the runner, and later calls return the same object. The runner's
// MySQL connection copies the admin account but opens db directly. The host key file is named
// after the fixture's SFTP host. Clearing the log removes the memo's layout text, so logLines()
// starts from here.
ExportRunner& ExportTest::runner() {
    if (runner_) return *runner_;
    runner_ = std::make_unique<ExportRunner>(view, dialogs, app.slash());
    ExportRunner& r = *runner_;
    RunnerParts p(r);
    p.Mysql.server = admin.server;
    p.Mysql.port = admin.port;
    p.Mysql.username = admin.username;
    p.Mysql.password = admin.password;
    p.Mysql.database = db;
    p.Mysql.connect();
    p.Lite.database = parameterDb().string();
    p.TQuery.open();
    p.TParameter.open();
    writeFile(keys / (fixtureValue("sftp", "HOST") + ".key"), fixtureValue("sftp", "HOSTKEY_LINE") + "\n");
    p.ScSFTP.ScFileStorage1.setFolder(keys.path());
    view.log.clear();
    view.shownAt.clear();
    // The lambda relies on runner_, which lives until TearDown.
    view.onClickTest = [this] { runner_->BTestClick(); };
    return r;
}

// SilentAbort shows no box, while any other std::exception goes to the standard error box, as the
// window handles it.
void ExportTest::clickTest() {
    ExportRunner& r = runner();
    try {
        r.BTestClick();
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        dialogs.standardError(e.what());
    }
}

void ExportTest::autoTick() {
    ExportRunner& r = runner();
    try {
        r.TimerAutoTimer();
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        dialogs.standardError(e.what());
    }
}

void ExportTest::sql(const std::string& statement) { admin.execute(statement); }

// Runs on the admin connection, so the query sees the test database.
std::vector<std::vector<std::string>> ExportTest::rows(const std::string& query) {
    MysqlQuery q(admin, "q");
    q.setSQL(query);
    q.open();
    std::vector<std::vector<std::string>> result;
    for (q.first(); !q.eof(); q.next()) {
        std::vector<std::string> row;
        for (int c = 0; c < q.fieldCount(); ++c) row.push_back(q.field(c).isNull() ? "NULL" : q.field(c).asString());
        result.push_back(row);
    }
    return result;
}

// Anything other than exactly one row with one column records a failure without stopping the test,
// and returns an empty string.
std::string ExportTest::value(const std::string& query) {
    auto r = rows(query);
    if (r.size() != 1 || r[0].size() != 1) {
        ADD_FAILURE() << "not one value: " << query;
        return {};
    }
    return r[0][0];
}

std::vector<std::string> ExportTest::outFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out.path()))
        if (!e.is_directory()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Directories other than app, out and keys are reported too.
std::vector<std::string> ExportTest::strays() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(own.path()))
        if (e.path() != app.path() && e.path() != out.path() && e.path() != keys.path())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void ExportTest::staleArchive(const std::string& name) {
    writeFile(out / "stale.txt", "old\r\n");
    // zip -m moves stale.txt into the archive, so only the archive is left in out, and ASSERT_EQ
    // ends this function on a non-zero exit.
    ASSERT_EQ(runCommand("cd '" + out.path().string() + "' && zip -q -m '" + name + "' stale.txt"), 0);
}

std::vector<std::string> ExportTest::zipEntries(const fs::path& zip) const {
    // A 0-byte file returns no entries without calling zipinfo, and a failed listing returns
    // {"<unreadable>"}.
    if (!fs::exists(zip)) return {"<missing>"};
    if (fs::file_size(zip) == 0) return {};
    std::string listing;
    if (runCommand("zipinfo -1 '" + zip.string() + "' 2>/dev/null", &listing) != 0) return {"<unreadable>"};
    std::vector<std::string> names;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

std::string ExportTest::zipEntry(const fs::path& zip, const std::string& entry) const {
    std::string bytes;
    // The exit status is not checked, so the result is whatever output was captured.
    runCommand("unzip -p '" + zip.string() + "' '" + entry + "'", &bytes);
    return bytes;
}

std::vector<std::string> ExportTest::logLines() const { return view.log; }

// Counts lines that match exactly, not lines that contain the text.
long ExportTest::logged(const std::string& line) const { return std::count(view.log.begin(), view.log.end(), line); }

}  // namespace norva::test
