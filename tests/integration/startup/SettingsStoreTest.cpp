// The MySQL connection settings store: where dbsetting.db is found, what a new file
// receives, what is loaded and connected, and the two failure boxes.
#include "ScriptedDialogs.h"
#include "SqliteFile.h"
#include "StartupFolder.h"
#include "dbshared/zq_database.h"
#include "dbshared/zq_format.h"
#include "platform/mysql/MysqlConnection.h"

#include <gtest/gtest.h>

#include <ostream>

namespace fs = std::filesystem;

namespace norva::test {
namespace {

// Fixture for the settings store on StartupFolder's root/app and root/w1…w5 layout; each test
// calls assign, then inspects the loaded connection fields, the boxes recorded by the scripted
// dialogs and the count of quit requests.
class StartupSettingsStore : public StartupFolder {
protected:
    // Runs the routine as the start-up does, but without connecting unless asked.
    void assign(bool tryConnect = false, const std::string& defaultIp = "Localhost", const std::string& key = "backend",
                bool forceCreate = false) {
        // The routine takes forceCreate before tryConnect, the reverse of assign's order; the host
        // passes the executable folder with its trailing slash, the scripted dialogs, and a quit
        // callback that only counts its calls.
        norva_assign_mysql_parameter(forceCreate, tryConnect, "dbsetting.db", defaultIp, key, mysql,
                                     SettingsHost{exeFolder(), &dialogs, [this] { ++quitRequests; }});
    }

    MysqlConnection mysql;
    ScriptedDialogs dialogs;
    // Incremented by the quit callback: the missing-file case expects exactly one, the
    // load-failure cases expect none.
    int quitRequests = 0;
};

// Where each candidate lies; the server stored in each file tells which one was used.
enum class Where { Exe, Up5, Up4, Up3, Up2, Up1 };

// One search case: files lists the locations that get a dbsetting.db, expected is the location
// whose file must be read.
struct CandidateCase {
    const char* name;
    std::vector<Where> files;
    Where expected;
    bool folderBesideExe = false;  // a folder named dbsetting.db beside the executable
};

// Case names in test listings instead of raw bytes.
inline void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }

class StartupSettingsCandidates : public StartupSettingsStore, public ::testing::WithParamInterface<CandidateCase> {
protected:
    // Maps Exe to the executable folder and each UpN to the working folder N levels up through
    // up(N); the final return is reached only for a value outside the enum.
    fs::path location(Where w) const {
        switch (w) {
        case Where::Exe:
            return exe;
        case Where::Up5:
            return up(5);
        case Where::Up4:
            return up(4);
        case Where::Up3:
            return up(3);
        case Where::Up2:
            return up(2);
        case Where::Up1:
            return up(1);
        }
        return {};
    }
    // Gives each location its own server name from the enum's ordinal, e.g. Up3 has ordinal 3 and
    // yields "server-3", so mysql.server shows which file was read.
    static std::string serverOf(Where w) { return "server-" + std::to_string(static_cast<int>(w)); }
};

// Writes one file per listed location, then expects the file at the expected location to have been
// read, with no box and no connection, since assign defaults tryConnect to false.
TEST_P(StartupSettingsCandidates, FirstExistingFileIsUsed) {
    const CandidateCase& c = GetParam();
    for (Where w : c.files) writeDbSetting(location(w) / "dbsetting.db", "backend", serverOf(w), "u", "p", "3306");
    // In FolderOfThatNameIsNoFile the Up2 file must still be found, so a directory with the file's
    // name is passed over.
    if (c.folderBesideExe) fs::create_directory(exe / "dbsetting.db");

    assign();

    EXPECT_EQ(mysql.server, serverOf(c.expected));
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_FALSE(mysql.connected());
}

// Each pair puts a preferred location against a later one, pinning the order beside the
// executable, then five, four, three, two and one folders up; the lambda makes each case's name
// its test-name suffix.
INSTANTIATE_TEST_SUITE_P(Search, StartupSettingsCandidates,
                         ::testing::Values(CandidateCase{"BesideExeBeforeOneUp", {Where::Exe, Where::Up1}, Where::Exe},
                                           CandidateCase{"FiveUpBeforeOneUp", {Where::Up5, Where::Up1}, Where::Up5},
                                           CandidateCase{"FourUpBeforeTwoUp", {Where::Up4, Where::Up2}, Where::Up4},
                                           CandidateCase{"ThreeUpBeforeTwoUp", {Where::Up3, Where::Up2}, Where::Up3},
                                           CandidateCase{"OnlyOneUp", {Where::Up1}, Where::Up1},
                                           CandidateCase{"FolderOfThatNameIsNoFile", {Where::Up2}, Where::Up2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no file in any candidate and tryConnect true: one error box, one quit request, SilentAbort
// thrown, nothing created below the root, and no connection.
TEST_F(StartupSettingsStore, MissingEverywhereShowsBoxRequestsQuitAndCreatesNothing) {
    const auto before = filesBelow(root.path());
    // A sentinel showing that the server is left as it was when no file is found.
    mysql.server = "untouched";

    EXPECT_THROW(assign(true), SilentAbort);

    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
    EXPECT_EQ(dialogs.boxes()[0].text, "Missing DB Setting");
    EXPECT_EQ(quitRequests, 1);
    EXPECT_EQ(filesBelow(root.path()), before);
    EXPECT_EQ(mysql.server, "untouched");
    EXPECT_FALSE(mysql.connected());
}

// A zero-byte file counts as found and receives the table and one default row; the default IP
// passed with blanks, a tab and CR LF comes back as plain "Localhost".
TEST_F(StartupSettingsStore, EmptyFileGetsTableByExactStatementAndDefaultRow) {
    writeFile(dbsetting(), "");

    assign(false, " \t Localhost \r\n");

    // The statement letter for letter; SQLite keeps it without the closing semicolon and blank.
    const std::string statement =
        "CREATE TABLE [parameter] (   [norva_database] CHAR(255),   [norva_username] CHAR(255),   "
        "[norva_password] CHAR(255),   [norva_server] CHAR(255),   [norva_ssh] CHAR(255),   "
        "[norva_port_local] CHAR(255),   [norva_port_remote] CHAR(255),   "
        "CONSTRAINT [sqlite_autoindex_parameter_1] PRIMARY KEY ([norva_database])); ";
    EXPECT_EQ(norva_settings_table_sql(), statement);
    // sqlite_master holds the statement without its last two characters, the semicolon and the
    // blank.
    EXPECT_EQ(sqlValue(dbsetting(), "select sql from sqlite_master where name = 'parameter'"),
              statement.substr(0, statement.size() - 2));

    // typeof shows that norva_port_remote holds an empty text value, not NULL.
    const auto rows = sqlRows(dbsetting(),
                              "select norva_database, norva_username, norva_password, norva_server, norva_ssh, "
                              "norva_port_local, norva_port_remote, typeof(norva_port_remote) from parameter");
    ASSERT_EQ(rows.size(), 1u);
    // The key is stored plain, username and server encoded, the password as an empty string,
    // norva_ssh as NULL and the remote port empty; the local port is a fixed encoded value that
    // loads as 3306.
    const std::vector<SqlValue> expected = {"backend",     Encrypt_IdEncoderXXE("norva_admin"),
                                            std::string(), Encrypt_IdEncoderXXE("Localhost"),
                                            std::nullopt,  "2AnAkBU++",
                                            std::string(), "text"};
    EXPECT_EQ(rows[0], expected);

    EXPECT_EQ(mysql.server, "Localhost");
    EXPECT_EQ(mysql.username, "norva_admin");
    EXPECT_EQ(mysql.password, "");
    EXPECT_EQ(mysql.port, 3306);
    EXPECT_TRUE(dialogs.boxes().empty());
    // Zero descriptors left on the file: assign closed the SQLite file before returning.
    EXPECT_EQ(openHandles(dbsetting()), 0);
}

struct AccountCase {
    const char* name;
    // Bytes written as the default-account file beside the executable; the expected user and
    // password must appear both encoded in the new row and plain in the loaded fields.
    const char* fileBytes;  // nullptr: no account file
    const char* user;
    const char* password;
};

// Case names in test listings instead of raw bytes.
inline void PrintTo(const AccountCase& c, std::ostream* os) { *os << c.name; }

class StartupSettingsAccount : public StartupSettingsStore, public ::testing::WithParamInterface<AccountCase> {};

// The table exists but has no row, so assign adds one, taking user and password from the account
// file when it exists.
TEST_P(StartupSettingsAccount, NewRowTakesDefaultAccount) {
    const AccountCase& c = GetParam();
    if (c.fileBytes) writeFile(exe / kDefaultAccountFile, c.fileBytes);
    sqlExec(dbsetting(), norva_settings_table_sql());

    assign();

    const auto rows = sqlRows(dbsetting(), "select norva_username, norva_password from parameter");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], Encrypt_IdEncoderXXE(c.user));
    EXPECT_EQ(rows[0][1], Encrypt_IdEncoderXXE(c.password));
    EXPECT_EQ(mysql.username, c.user);
    EXPECT_EQ(mysql.password, c.password);
}

// The first line is the user, the second the password; CR LF or LF endings and surrounding blanks
// are dropped, a missing second line gives an empty password, and an empty file gives an empty
// user, so the norva_admin default applies only when the file is absent.
INSTANTIATE_TEST_SUITE_P(
    Account, StartupSettingsAccount,
    ::testing::Values(AccountCase{"NoFile", nullptr, "norva_admin", ""},
                      AccountCase{"UserAndPassword", "exporter\r\nS3cret!\r\n", "exporter", "S3cret!"},
                      AccountCase{"LineFeedsAndBlanksTrimmed", "  exporter \n\tS3cret \n", "exporter", "S3cret"},
                      AccountCase{"UserOnly", "exporter", "exporter", ""}, AccountCase{"EmptyFile", "", "", ""},
                      // Unlike MyIP.txt, Ctrl+Z does not end the account file.
                      AccountCase{"CtrlZIsText", "exporter\r\nS3c\x1Aret\r\n", "exporter", "S3c\x1Aret"}),
    [](const auto& info) { return std::string(info.param.name); });

// An existing row for the key is read as stored: the file's bytes stay identical and the default
// IP "Elsewhere" is ignored.
TEST_F(StartupSettingsStore, ExistingRowIsUsedAndNothingIsWritten) {
    writeDbSetting(dbsetting(), "backend", "db.example", "reader", "pw", "3307");
    const std::string before = readFile(dbsetting());

    assign(false, "Elsewhere");

    EXPECT_EQ(readFile(dbsetting()), before);
    EXPECT_EQ(mysql.server, "db.example");
    EXPECT_EQ(mysql.username, "reader");
    EXPECT_EQ(mysql.password, "pw");
    EXPECT_EQ(mysql.port, 3307);
}

// The stored port is read as the runtime reads an integer, hexadecimal forms included.
TEST_F(StartupSettingsStore, StoredPortMayBeHexadecimal) {
    // "$CEB" and "0xceb" are both hexadecimal 0xCEB = 12·256 + 14·16 + 11 = 3307, "-$CEB" gives
    // -3307, and the leading blank and plus of " +3307" are accepted; no box appears for -3307
    // here, where assign does not connect.
    for (const char* port : {"$CEB", "0xceb", "-$CEB", " +3307"}) {
        SCOPED_TRACE(port);
        // Removed each round so the file holds one row with this round's port instead of a second
        // insert on the same key.
        fs::remove(dbsetting());
        writeDbSetting(dbsetting(), "backend", "db.example", "reader", "pw", port);
        assign();
        EXPECT_EQ(mysql.port, port[0] == '-' ? -3307 : 3307);
        EXPECT_TRUE(dialogs.boxes().empty());
    }
}

// Keys match by exact case: "o'brien" misses "O'BRIEN" and gets a new row with its default IP; the
// second call finds that row and keeps "quote.example"; the quoted key matches nothing and gets
// its own row, stored verbatim.
TEST_F(StartupSettingsStore, KeysAreExactAndAQuoteIsStoredUnchanged) {
    writeDbSetting(dbsetting(), "O'BRIEN", "upper.example", "u", "p", "3306");

    assign(false, "quote.example", "o'brien");
    EXPECT_EQ(mysql.server, "quote.example");  // a new row: the key differs in case
    assign(false, "other.example", "o'brien");
    EXPECT_EQ(mysql.server, "quote.example");  // found again, not added twice
    assign(false, "x", "x' or '1'='1");
    EXPECT_EQ(mysql.server, "x");  // no row matched through the quote

    const auto keys = sqlRows(dbsetting(), "select norva_database from parameter order by rowid");
    const std::vector<std::vector<SqlValue>> expected = {{"O'BRIEN"}, {"o'brien"}, {"x' or '1'='1"}};
    EXPECT_EQ(keys, expected);
}

TEST_F(StartupSettingsStore, CharactersAboveLatin1AreStoredAsQuestionMarks) {
    sqlExec(dbsetting(), norva_settings_table_sql());
    // The default IP is UTF-8: the é (two bytes) is kept, while the € (three bytes) becomes one
    // '?'.
    assign(false, "s\xC3\xA9rver\xE2\x82\xAC");  // "sérver€"
    EXPECT_EQ(mysql.server, "s\xC3\xA9rver?");
}

// The first call loads the fixture's port without connecting; the second, with tryConnect true,
// connects to the fixture server with no box.
TEST_F(StartupSettingsStore, TryConnectFalseConfiguresWithoutConnecting) {
    const ServerAccount account = fixtureAccount();
    writeDbSetting(dbsetting(), "backend", account.host, account.user, account.password, std::to_string(account.port));
    // mysql.database is filled in by the test, as the load-failure cases do, before assign runs.
    mysql.database = account.database;

    assign(false);
    EXPECT_FALSE(mysql.connected());
    EXPECT_EQ(mysql.port, account.port);

    assign(true);
    EXPECT_TRUE(mysql.connected());
    EXPECT_TRUE(dialogs.boxes().empty());
}

struct LoadFailureCase {
    const char* name;
    // After a valid row is written, this column is overwritten with the stored value; serverLine
    // and message are the box's last two lines.
    const char* column;                 // the column spoiled
    std::optional<std::string> stored;  // its stored value (nullopt: NULL)
    const char* serverLine;             // third line of the box
    const char* message;                // fourth line
};

// Case names in test listings instead of raw bytes.
inline void PrintTo(const LoadFailureCase& c, std::ostream* os) { *os << c.name; }

class StartupSettingsLoadFailure : public StartupSettingsStore,
                                   public ::testing::WithParamInterface<LoadFailureCase> {};

// With tryConnect true, a spoiled column yields one error box naming the database and server in
// quotes, never the password; SilentAbort is thrown without a quit request and the file is closed.
TEST_P(StartupSettingsLoadFailure, BoxNamesDatabaseServerAndError) {
    const LoadFailureCase& c = GetParam();
    writeDbSetting(dbsetting(), "backend", "stored.example", "u", "secret-pw", "3306");
    if (c.stored)
        sqlExec(dbsetting(), std::string("update parameter set ") + c.column + " = '" + *c.stored + "'");
    else
        sqlExec(dbsetting(), std::string("update parameter set ") + c.column + " = NULL");
    mysql.database = "shop";
    // Preset so NullServer shows that an unreadable server leaves this value in the box; the other
    // cases show the stored server.
    mysql.server = "layout-server";

    EXPECT_THROW(assign(true), SilentAbort);

    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
    EXPECT_EQ(dialogs.boxes()[0].text,
              std::string("Failed connecting server \r\n\"shop\"\r\n\"") + c.serverLine + "\"\r\n" + c.message);
    EXPECT_EQ(dialogs.texts()[0].find("secret-pw"), std::string::npos);
    EXPECT_EQ(quitRequests, 0);
    EXPECT_FALSE(mysql.connected());
    EXPECT_EQ(openHandles(dbsetting()), 0);
}

// A NULL in a read column gives the variant conversion message, an empty or non-numeric port the
// integer message, and a port outside 1 to 65535 the port message, including 0 and negatives.
INSTANTIATE_TEST_SUITE_P(
    Load, StartupSettingsLoadFailure,
    ::testing::Values(LoadFailureCase{"NullServer", "norva_server", std::nullopt, "layout-server",
                                      "Could not convert variant of type (Null) into type (OleStr)"},
                      LoadFailureCase{"NullPassword", "norva_password", std::nullopt, "stored.example",
                                      "Could not convert variant of type (Null) into type (OleStr)"},
                      LoadFailureCase{"NullPort", "norva_port_local", std::nullopt, "stored.example",
                                      "Could not convert variant of type (Null) into type (OleStr)"},
                      LoadFailureCase{"EmptyPort", "norva_port_local", std::string(), "stored.example",
                                      "'' is not a valid integer value"},
                      LoadFailureCase{"PortNotANumber", "norva_port_local", Encrypt_IdEncoderXXE("33o6"),
                                      "stored.example", "'33o6' is not a valid integer value"},
                      // Refused, never cut down to 16 bits (40531) or taken for the default port.
                      LoadFailureCase{"PortAbove65535", "norva_port_local", Encrypt_IdEncoderXXE("106067"),
                                      "stored.example", "Port 106067 is not a valid port number (1 to 65535)"},
                      LoadFailureCase{"PortZero", "norva_port_local", Encrypt_IdEncoderXXE("0"), "stored.example",
                                      "Port 0 is not a valid port number (1 to 65535)"},
                      LoadFailureCase{"PortNegative", "norva_port_local", Encrypt_IdEncoderXXE("-3306"),
                                      "stored.example", "Port -3306 is not a valid port number (1 to 65535)"}),
    [](const auto& info) { return std::string(info.param.name); });

// 200 copies of a 36-byte line make 7200 bytes that are no SQLite file; the library's error must
// reach the caller as a std::exception mentioning "not a database", with no box, the bytes
// unchanged and no descriptor left.
TEST_F(StartupSettingsStore, NotADatabaseIsPassedOnAndLeftUnchanged) {
    std::string junk;
    for (int i = 0; i < 200; ++i) junk += "this is not an SQLite database file\n";
    writeFile(dbsetting(), junk);

    try {
        assign(true);
        // Reached only if assign returns normally.
        FAIL() << "no error";
    } catch (const SilentAbort&) {
        FAIL() << "silent abort instead of the file's error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("not a database"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(readFile(dbsetting()), junk);
    EXPECT_EQ(openHandles(dbsetting()), 0);
}

// With forceCreate and no file anywhere, the file is made in root/w1/w2/w3/w4, one folder above
// the working folder, with one default row.
TEST_F(StartupSettingsStore, ForceCreateMakesTheFileOneFolderUp) {
    assign(false, "Localhost", "backend", true);
    EXPECT_TRUE(fs::is_regular_file(up(1) / "dbsetting.db"));
    EXPECT_EQ(sqlValue(up(1) / "dbsetting.db", "select count(*) from parameter"), "1");
    EXPECT_EQ(mysql.server, "Localhost");
}

}  // namespace
}  // namespace norva::test

namespace norva::test {
namespace {

// The demo set-up's dbsetting.db holds the account, only encoded: owner-only from
// the start, whatever the umask lets other files be.
TEST(DemoSetup, WritesTheSettingsFileReadableByItsOwnerOnly) {
    TempDir folder("norva-demo-setup");
    writeFile(folder / "definitions.sql", "CREATE TABLE query (Seq TEXT);\n");
    writeFile(folder / "password", "demo-secret\n");
    std::string output;
    // The demo set-up runs under umask 022, which would leave new files readable by group and
    // others; its arguments are the folder, the definitions file, host, port, user and password
    // file, with stderr merged into output.
    ASSERT_EQ(runCommand("umask 022 && '" NORVA_DEMO_SETUP "' '" + folder.path().string() + "' '" +
                             (folder / "definitions.sql").string() + "' 127.0.0.1 3306 demo_user '" +
                             (folder / "password").string() + "' 2>&1",
                         &output),
              0)
        << output;
    // Masking with perms::all keeps only the permission bits, which must be exactly owner read and
    // write.
    const auto mode = fs::status(folder / "dbsetting.db").permissions() & fs::perms::all;
    EXPECT_EQ(mode, fs::perms::owner_read | fs::perms::owner_write);
    // The password file's trailing newline is not stored; the value is encoded as writeDbSetting
    // encodes it.
    EXPECT_EQ(sqlValue(folder / "dbsetting.db", "select norva_password from parameter"),
              SqlValue(Encrypt_IdEncoderXXE("demo-secret")));
}

}  // namespace
}  // namespace norva::test
