// The start-up of the main window's runner: MyIP.txt, the MySQL connection with the
// "backend" credentials, the two tables and the log; and the auto tick.
#include "ParameterDb.h"
#include "RecordingView.h"
#include "ScriptedDialogs.h"
#include "SqliteFile.h"
#include "StartupFolder.h"
#include "app/ExportRunner.h"
#include "app/MyIpFile.h"
#include "app/RunnerParts.h"

#include <gtest/gtest.h>

#include <ostream>

namespace fs = std::filesystem;

namespace norva::test {
namespace {

// Fixture that creates one ExportRunner per test on first use, over the recording view, the
// scripted dialogs and the fixture's exe folder.
class StartupRunner : public StartupFolder {
protected:
    // Builds the runner only once, so FormCreate, TimerAutoTimer and parts() in the same test all
    // act on the same object and the state it keeps between calls.
    ExportRunner& runner() {
        if (!runner_) runner_ = std::make_unique<ExportRunner>(view, dialogs, exeFolder());
        return *runner_;
    }
    // A new RunnerParts is made on each call; tests use it to reach Mysql, Lite, TQuery and
    // TParameter as the runner left them.
    RunnerParts parts() { return RunnerParts(runner()); }

    // The database the session works in, as the server reports it.
    std::string currentDatabase() {
        // The query runs over the runner's own connection, so the result is the database that
        // FormCreate selected for that session.
        MysqlQuery q(parts().Mysql, "q");
        q.setSQL("select database() as db");
        q.open();
        return q.fieldByName("db").asString();
    }

    // A database on the fixture server, made once.
    static void ensureDatabase(const std::string& name) {
        const std::string client = fixtureValue("mariadb", "MARIADB_CLIENT");
        // IF NOT EXISTS lets repeated runs and several tests reuse the database; the name goes
        // inside single quotes and backquotes in the shell command, so it must contain neither.
        ASSERT_EQ(runCommand(client + " -e 'CREATE DATABASE IF NOT EXISTS `" + name + "`'"), 0);
    }

    RecordingView view;
    ScriptedDialogs dialogs;

private:
    std::unique_ptr<ExportRunner> runner_;
};

// Two definitions and one settings row: after a normal start there is no dialog, TQuery is open on
// the first stored row, TParameter is open on the settings row, and the memo has been emptied.
TEST_F(StartupRunner, StartsConnectedWithTablesOpenAndMemoCleared) {
    install();
    addDefinition(parameterDb(), {{"Seq", "1"}, {"Description", "first"}});
    addDefinition(parameterDb(), {{"Seq", "2"}, {"Description", "second"}});
    addSettings(parameterDb(), {{"ExtractPath", "/srv/out/"}});
    // The log starts with an extra line that FormCreate must remove.
    view.log = {"MInfo", "older line"};

    runner().FormCreate();

    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_TRUE(parts().Mysql.connected());
    EXPECT_EQ(currentDatabase(), fixtureAccount().database);
    ASSERT_TRUE(parts().TQuery.active());
    EXPECT_EQ(parts().TQuery.recordCount(), 2);
    EXPECT_EQ(parts().TQuery.fieldByName("Description").asString(), "first");
    ASSERT_TRUE(parts().TParameter.active());
    EXPECT_EQ(parts().TParameter.fieldByName("ExtractPath").asString(), "/srv/out/");
    // A successful start clears the whole memo, including the "MInfo" entry that the failing
    // starts below leave in place.
    EXPECT_TRUE(view.log.empty());
    EXPECT_FALSE(view.autoBox);
    // The path is the exe folder and the file name joined with no separator in between, so
    // exeFolder() must end in one; the FolderMissing case below appends "/" for this reason.
    EXPECT_EQ(parts().Lite.database, exeFolder() + "parameter.db");
}

TEST_F(StartupRunner, MissingMyIpIsWrittenWithDefaultsAndRead) {
    install();
    fs::remove(myIp());
    // The default file names the database backend, so it must exist on the server before
    // FormCreate connects with it.
    ensureDatabase("backend");

    runner().FormCreate();

    // Eight lines, each ending in CR LF: four comment lines, each followed by its value (database,
    // server, port, Auto flag).
    EXPECT_EQ(readFile(myIp()),
              "#Database Name\r\nbackend\r\n#Server IP\r\nLocalhost\r\n#Port No\r\n3306\r\n#Auto\r\n0\r\n");
    // The freshly written file is read back at once: line two becomes the connection's database.
    EXPECT_EQ(parts().Mysql.database, "backend");
    EXPECT_EQ(currentDatabase(), "backend");
    EXPECT_FALSE(view.autoBox);
    EXPECT_TRUE(parts().TQuery.active());
}

TEST_F(StartupRunner, AnotherDatabaseOnLineTwoUsesTheBackendCredentials) {
    // The database named for install must exist on the server, or the connection would fail before
    // the check.
    install("norva_startup_other");
    ensureDatabase("norva_startup_other");

    runner().FormCreate();

    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(currentDatabase(), "norva_startup_other");
    // The user still comes from the fixture account although line two names another database: the
    // credentials do not depend on the database name.
    EXPECT_EQ(parts().Mysql.username, fixtureAccount().user);
}

TEST_F(StartupRunner, PortLineAndServerLineDoNotOverrideAnExistingRow) {
    install();
    const ServerAccount account = fixtureAccount();
    // MyIp.txt names another server and port 1, yet the connection uses the fixture account's host
    // and port, so lines four and six give way to the existing credentials.
    writeMyIp(myIp(), {"#Database Name", account.database, "#Server IP", "192.0.2.1", "#Port No", "1", "#Auto", "0"});

    runner().FormCreate();

    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(parts().Mysql.server, account.host);
    EXPECT_EQ(parts().Mysql.port, account.port);
}

// One MyIp.txt layout and whether the Auto box must end up ticked after start-up.
struct AutoLineCase {
    const char* name;
    std::vector<std::string> lines;  // nullopt-free: every line written with CR LF
    bool ticked;
};

// Case names in test listings instead of raw bytes.
inline void PrintTo(const AutoLineCase& c, std::ostream* os) { *os << c.name; }

class StartupAutoLine : public StartupRunner, public ::testing::WithParamInterface<AutoLineCase> {};

TEST_P(StartupAutoLine, OnlyExactlyOneTicksAuto) {
    const AutoLineCase& c = GetParam();
    install();
    std::vector<std::string> lines = c.lines;
    // Line two is replaced by the fixture database so the connection succeeds and only line eight
    // differs between cases; a file with fewer than two lines is written as given.
    if (lines.size() >= 2) lines[1] = fixtureAccount().database;
    writeMyIp(myIp(), lines);

    runner().FormCreate();

    EXPECT_TRUE(dialogs.boxes().empty());
    // The box is ticked only when line eight is exactly "1": blanks on either side, "true", "",
    // "0" and a missing line all leave it unticked.
    EXPECT_EQ(view.autoBox, c.ticked);
    EXPECT_TRUE(parts().TQuery.active());
}

// The first seven lines of a standard file; the "db" on line two is replaced in each test.
const std::vector<std::string> kHead = {"#Database Name", "db", "#Server IP", "Localhost", "#Port No", "3306", "#Auto"};

// Appends the given flag as line eight.
std::vector<std::string> withAuto(const std::string& flag) {
    auto lines = kHead;
    lines.push_back(flag);
    return lines;
}

// CommentLinesChanged shows that the odd lines are matched by position, not by content, and
// LinesAfterTheEighth shows that a ninth line is ignored.
INSTANTIATE_TEST_SUITE_P(
    Line8, StartupAutoLine,
    ::testing::Values(AutoLineCase{"One", withAuto("1"), true}, AutoLineCase{"OneTrailingBlank", withAuto("1 "), false},
                      AutoLineCase{"LeadingBlankOne", withAuto(" 1"), false},
                      AutoLineCase{"True", withAuto("true"), false}, AutoLineCase{"Empty", withAuto(""), false},
                      AutoLineCase{"Zero", withAuto("0"), false},
                      AutoLineCase{"FourLines", {"#Database Name", "db", "#Server IP", "Localhost"}, false},
                      AutoLineCase{"LinesAfterTheEighth",
                                   [] {
                                       // A ninth line "0" after the "1" on line eight; the case
                                       // still expects a tick.
                                       auto l = withAuto("1");
                                       l.push_back("0");
                                       return l;
                                   }(),
                                   true},
                      AutoLineCase{
                          "CommentLinesChanged", {"x", "db", "", "Localhost", "port?", "3306", "auto?", "1"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// readOrCreateMyIp is called on its own, without install() or a runner; a four-line file yields
// empty port and flag rather than an error or defaults.
TEST_F(StartupRunner, FourLineFileReadsEmptyPortAndFlag) {
    writeMyIp(myIp(), {"#Database Name", "db", "#Server IP", "host"});
    const MyIpSettings s = readOrCreateMyIp(myIp().string());
    EXPECT_EQ(s.databaseName, "db");
    EXPECT_EQ(s.server, "host");
    EXPECT_EQ(s.port, "");
    EXPECT_EQ(s.autoFlag, "");
}

TEST_F(StartupRunner, MyIpIsReadAsWindows1252) {
    // Bytes above 127 are read in a single-byte code page and come back as the UTF-8 sequences
    // expected below.
    writeFile(myIp(), "#Database Name\r\nk\xE4se\r\n#Server IP\r\n\x80host\r\n");
    const MyIpSettings s = readOrCreateMyIp(myIp().string());
    EXPECT_EQ(s.databaseName, "k\xC3\xA4se");
    EXPECT_EQ(s.server, "\xE2\x82\xAChost");
}

TEST_F(StartupRunner, CtrlZEndsMyIp) {
    // The 0x1A byte inside line four ends the read: the server keeps only the text before it, and
    // port and flag read as empty although their lines follow in the file.
    writeFile(myIp(), "#Database Name\r\ndb\r\n#Server IP\r\nho\x1Ast\r\n#Port No\r\n3306\r\n#Auto\r\n1\r\n");
    const MyIpSettings s = readOrCreateMyIp(myIp().string());
    EXPECT_EQ(s.databaseName, "db");
    EXPECT_EQ(s.server, "ho");
    EXPECT_EQ(s.port, "");
    EXPECT_EQ(s.autoFlag, "");
}

// One way the folder prevents writing a default MyIp.txt, with the InOutError text expected for
// it.
struct MyIpFailureCase {
    const char* name;
    const char* message;
};

// Case names in test listings instead of raw bytes.
inline void PrintTo(const MyIpFailureCase& c, std::ostream* os) { *os << c.name; }

class StartupMyIpFailure : public StartupRunner, public ::testing::WithParamInterface<MyIpFailureCase> {
protected:
    // Hides the base exeFolder; the test below passes this value to its own ExportRunner instead
    // of using runner().
    std::string exeFolder() const {
        // The executable's folder is gone: nothing can be created there.
        if (std::string(GetParam().name) == "FolderMissing") return (root.path() / "gone").string() + "/";
        return StartupRunner::exeFolder();
    }
};

TEST_P(StartupMyIpFailure, StopsBeforeAnythingElse) {
    install();
    // Removing the file forces FormCreate to create it, and that is the step at which both cases
    // fail.
    fs::remove(myIp());
    // As root permission bits do not apply: a folder in the file's place cannot be written.
    if (std::string(GetParam().name) == "FolderInItsPlace") fs::create_directory(myIp());
    // A local runner, so the folder chosen above reaches the constructor.
    ExportRunner runner(view, dialogs, exeFolder());
    RunnerParts parts(runner);

    try {
        runner.FormCreate();
        // Reached only if FormCreate returned normally.
        FAIL() << "no error";
    } catch (const InOutError& e) {
        // The message is only the InOutError text, without a path.
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    EXPECT_TRUE(dialogs.boxes().empty());
    // Nothing after the MyIp.txt step ran: no connection, no Lite path, TQuery closed, and the
    // memo was not even cleared.
    EXPECT_FALSE(parts.Mysql.connected());
    EXPECT_EQ(parts.Lite.database, "");
    EXPECT_FALSE(parts.TQuery.active());
    EXPECT_EQ(view.log, std::vector<std::string>{"MInfo"});
}

INSTANTIATE_TEST_SUITE_P(Unwritable, StartupMyIpFailure,
                         ::testing::Values(MyIpFailureCase{"FolderInItsPlace", "File access denied"},
                                           MyIpFailureCase{"FolderMissing", "Invalid filename"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupRunner, ReadOnlyExeFolderWithoutMyIp) {
    // Root ignores permission bits, so the folder could still be written.
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not apply to root";
    install();
    fs::remove(myIp());
    // The owner can read and list the exe folder but cannot create a file in it.
    fs::permissions(exe, fs::perms::owner_read | fs::perms::owner_exec);
    // The inner catch checks the text and rethrows, so EXPECT_THROW still sees the InOutError.
    EXPECT_THROW(
        {
            try {
                runner().FormCreate();
            } catch (const InOutError& e) {
                EXPECT_STREQ(e.what(), "File access denied");
                throw;
            }
        },
        InOutError);
    // Write permission comes back before the check that follows.
    fs::permissions(exe, fs::perms::owner_all);
    // The failed create leaves no empty MyIp.txt behind.
    EXPECT_FALSE(fs::exists(myIp()));
}

struct ConnectFailureCase {
    const char* name;
    bool wrongPassword;  // otherwise the server is down (nothing listens on the port)
};

// Case names in test listings instead of raw bytes.
inline void PrintTo(const ConnectFailureCase& c, std::ostream* os) { *os << c.name; }

class StartupConnectFailure : public StartupRunner, public ::testing::WithParamInterface<ConnectFailureCase> {};

TEST_P(StartupConnectFailure, FourLineBoxThenNothingElse) {
    const ConnectFailureCase& c = GetParam();
    const ServerAccount account = fixtureAccount();
    // Auto flag "1", so the tick would run if start-up got far enough to set it.
    install(account.database, "1");
    fs::remove(dbsetting());
    const std::string password = c.wrongPassword ? "Wrong-Pa55word" : account.password;
    const int port = c.wrongPassword ? account.port : closedPort();
    // The dbsetting row gets either a wrong password at the right port or the right password at a
    // port where nothing listens.
    writeDbSetting(dbsetting(), "backend", account.host, account.user, password, std::to_string(port));
    addDefinition(parameterDb(), {{"Seq", "1"}, {"Description", "first"}});

    // After a failed connect, start-up ends in SilentAbort once the box has been shown, not in an
    // error for the caller to report.
    EXPECT_THROW(runner().FormCreate(), SilentAbort);

    ASSERT_EQ(dialogs.boxes().size(), 1u);
    const Box& box = dialogs.boxes()[0];
    EXPECT_EQ(box.kind, Box::Kind::Error);
    // A fixed first line, then the database from MyIp.txt and the host, each quoted on its own
    // line; the driver's error text follows on one line.
    const std::string head =
        "Failed connecting server \r\n\"" + account.database + "\"\r\n\"" + account.host + "\"\r\n";
    ASSERT_EQ(box.text.substr(0, head.size()), head);
    const std::string error = box.text.substr(head.size());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("\r\n"), std::string::npos);
    // Neither the password tried nor the fixture's own password appears anywhere in the box.
    EXPECT_EQ(box.text.find(password), std::string::npos);
    EXPECT_EQ(box.text.find(account.password), std::string::npos);
    if (c.wrongPassword) {
        EXPECT_NE(error.find("Access denied"), std::string::npos) << error;
    }

    EXPECT_FALSE(parts().Mysql.connected());
    EXPECT_FALSE(parts().TQuery.active());
    EXPECT_FALSE(parts().TParameter.active());
    EXPECT_EQ(view.log, std::vector<std::string>{"MInfo"});
    // Although line eight is "1", the box stays unticked: the tick is set only after the
    // connection succeeds.
    EXPECT_FALSE(view.autoBox);
    // No quit request, unlike when dbsetting is missing.
    EXPECT_EQ(view.quitRequests, 0);

    // The auto tick then finds Auto unticked and does nothing.
    runner().TimerAutoTimer();
    EXPECT_EQ(view.clicks, 0);
    EXPECT_EQ(view.closes, 0);
}

INSTANTIATE_TEST_SUITE_P(Connect, StartupConnectFailure,
                         ::testing::Values(ConnectFailureCase{"WrongPassword", true},
                                           ConnectFailureCase{"ServerDown", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupRunner, MissingDbSettingEndsTheStartUp) {
    install(fixtureAccount().database, "1");
    fs::remove(dbsetting());
    // Snapshot taken to prove that the failed start writes nothing to parameter.db.
    const std::string parameterBytes = readFile(parameterDb());

    EXPECT_THROW(runner().FormCreate(), SilentAbort);

    // Exactly one box, with this text and no details.
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Missing DB Setting"});
    EXPECT_EQ(view.quitRequests, 1);
    EXPECT_FALSE(view.autoBox);
    EXPECT_FALSE(parts().TQuery.active());
    EXPECT_EQ(readFile(parameterDb()), parameterBytes);
    // The missing file is not created as a side effect.
    EXPECT_FALSE(fs::exists(dbsetting()));
}

TEST_F(StartupRunner, NotADatabaseDbSettingIsReportedByTheCaller) {
    install();
    // 4096 bytes of 'x', which no SQLite file starts with.
    const std::string junk(4096, 'x');
    writeFile(dbsetting(), junk);

    // Any std::exception passes except SilentAbort, which is flagged: this error must reach the
    // caller rather than end in a dialog.
    EXPECT_THROW(
        {
            try {
                runner().FormCreate();
            } catch (const SilentAbort&) {
                ADD_FAILURE() << "silent abort";
            }
        },
        std::exception);
    EXPECT_TRUE(dialogs.boxes().empty());
    // The bad file is left byte for byte as it was.
    EXPECT_EQ(readFile(dbsetting()), junk);
    EXPECT_FALSE(parts().TQuery.active());
}

// --- The auto tick ---

class StartupAutoTick : public StartupRunner {
protected:
    // Starts with the Auto flag set or not and with definitions numbered 1..n; the click hook is
    // set only after FormCreate, and it records the Seq of the row TQuery is on at each click.
    void startWith(int definitions, bool autoTicked) {
        install(fixtureAccount().database, autoTicked ? "1" : "0");
        for (int i = 1; i <= definitions; ++i)
            addDefinition(parameterDb(), {{"Seq", std::to_string(i)}, {"Description", "def " + std::to_string(i)}});
        runner().FormCreate();
        ASSERT_TRUE(dialogs.boxes().empty());
        view.onClickTest = [this] { ran.push_back(parts().TQuery.fieldByName("Seq").asString()); };
    }
    // Seq values in the order the clicks saw them.
    std::vector<std::string> ran;
};

TEST_F(StartupAutoTick, RunsEveryDefinitionInStoredOrderThenCloses) {
    startWith(3, true);
    runner().TimerAutoTimer();
    // Each definition gets one click, in stored order, and the window closes exactly once
    // afterwards.
    EXPECT_EQ(ran, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(view.closes, 1);
}

TEST_F(StartupAutoTick, EmptyTableClosesAtOnce) {
    // Even with no definitions, a ticked walk still ends in a close.
    startWith(0, true);
    runner().TimerAutoTimer();
    EXPECT_EQ(view.clicks, 0);
    EXPECT_EQ(view.closes, 1);
}

TEST_F(StartupAutoTick, UntickedDoesNothing) {
    startWith(2, false);
    runner().TimerAutoTimer();
    EXPECT_EQ(view.clicks, 0);
    EXPECT_EQ(view.closes, 0);
}

TEST_F(StartupAutoTick, FailureStopsTheWalkAndKeepsTheWindowOpen) {
    startWith(3, true);
    view.onClickTest = [this] {
        ran.push_back(parts().TQuery.fieldByName("Seq").asString());
        // The second click throws.
        if (ran.size() == 2) throw std::runtime_error("export failed");
    };
    // The error escapes the tick: definition 3 gets no click and nothing closes.
    EXPECT_THROW(runner().TimerAutoTimer(), std::runtime_error);
    EXPECT_EQ(ran, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(view.closes, 0);
}

TEST_F(StartupRunner, LogOperationsAppendAndRepaint) {
    runner().UpdateMInfo("first");
    // put_memo_info splits its text at CR LF, so one call adds two lines; each call repaints once,
    // which gives 2; neither needs FormCreate.
    runner().put_memo_info("second\r\nthird");
    EXPECT_EQ(view.log, (std::vector<std::string>{"MInfo", "first", "second", "third"}));
    EXPECT_EQ(view.repaints, 2);
}

}  // namespace
}  // namespace norva::test
