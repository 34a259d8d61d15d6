// The upgrade of parameter.db at start-up: newer columns added, parameter rebuilt in
// one transaction, the tables opened; and what a broken file does.
#include "ParameterDb.h"
#include "RecordingView.h"
#include "ScriptedDialogs.h"
#include "SqliteFile.h"
#include "StartupFolder.h"
#include "app/ExportRunner.h"
#include "app/RunnerParts.h"

#include <gtest/gtest.h>

#include <ostream>

namespace fs = std::filesystem;

namespace norva::test {
namespace {

// Fixture that installs the standard folder before each test and lets a test start the program
// several times over the same files.
class StartupUpgrade : public StartupFolder {
protected:
    void SetUp() override {
        StartupFolder::SetUp();
        install();
    }

    // A fresh runner each time, as each program start makes one.
    void start() {
        // The old runner is destroyed first, so two never exist at once; the view is reset so each
        // start's log and Auto box begin fresh, while dialogs keep every box from earlier starts.
        runner_.reset();
        view = RecordingView();
        runner_ = std::make_unique<ExportRunner>(view, dialogs, exeFolder());
        // If FormCreate throws, runner_ still holds this runner, so parts() can inspect the failed
        // start afterwards.
        runner_->FormCreate();
    }
    // A start that must fail; returns the error text.
    std::string failingStart() {
        // SilentAbort is caught apart from other errors and returned as a fixed text, so a silent
        // abort can be told from a reported error.
        try {
            start();
        } catch (const SilentAbort&) {
            return "silent abort";
        } catch (const std::exception& e) {
            return e.what();
        }
        // Records the failure and returns an empty string, so the callers' find checks fail too.
        ADD_FAILURE() << "the start-up did not fail";
        return {};
    }
    // Valid only once start() has been called.
    ExportRunner& runner() { return *runner_; }
    RunnerParts parts() { return RunnerParts(runner()); }

    // Table names from sqlite_master in name order, used to prove that the rebuild leaves no extra
    // table behind.
    std::vector<std::string> tables() const {
        std::vector<std::string> names;
        for (const auto& r :
             sqlRows(parameterDb(), "select name from sqlite_master where type = 'table' order by name"))
            names.push_back(r[0].value_or(""));
        return names;
    }
    std::vector<std::vector<SqlValue>> rows(const std::string& sql) const { return sqlRows(parameterDb(), sql); }

    RecordingView view;
    ScriptedDialogs dialogs;
    std::unique_ptr<ExportRunner> runner_;
};

// A full pre-upgrade query row: 16 columns mixing NULL, empty text, a doubled quote and CR LF, so
// the comparison below shows every kind survives unchanged.
SqlRow definition(const std::string& seq, const std::string& pending) {
    return {{"Seq", seq},
            {"Description", "Definition " + seq},
            {"ExtractionMethod", "Single"},
            {"WithFieldName", "1"},
            {"FieldDelimeter", "TAB"},
            {"FieldName4Filename", "fname"},
            {"FieldName4ZipFileName", std::nullopt},
            {"QueryLoop", ""},
            {"QueryPending", pending},
            {"SetVar1", "v1"},
            {"SetVar2", std::nullopt},
            {"SetVar3", ""},
            {"HeaderAndDetail", "0"},
            {"QueryHeader", "select 'it''s'"},
            {"QueryDetail", std::nullopt},
            {"QueryExecAfter", "update t set done = 1;\r\nselect 1"}};
}

// ftp_portno 2222 differs from the column default 21, so reading it back proves the stored value
// was kept.
SqlRow settings(const std::string& path, const std::string& host) {
    return {{"ExtractPath", path},  {"ftp_enable", "2"},      {"ftp_host", host},    {"ftp_username", "user"},
            {"ftp_password", "pw"}, {"ftp_changedir", "/in"}, {"ftp_portno", "2222"}};
}

TEST_F(StartupUpgrade, PreUpgradeFileGetsEveryColumnAndKeepsEveryValue) {
    createParameterDb(parameterDb(), {ParameterDbSchema::PreUpgrade});
    addDefinition(parameterDb(), definition("10", "select * from a"));
    addDefinition(parameterDb(), definition("2", "select\r\n  \"ü\" from b"));
    addSettings(parameterDb(), settings("/srv/z/", "z.example"));
    // "/srv/a/" is stored after "/srv/z/", so the current row checked below shows that the order
    // comes from sorting, not from storage.
    addSettings(parameterDb(), settings("/srv/a/", "a.example"));
    // Snapshots in rowid order, taken before start() upgrades the file.
    const auto queryBefore = rows("select * from query order by rowid");
    const auto parameterBefore = rows("select * from parameter order by rowid");

    start();
    EXPECT_TRUE(dialogs.boxes().empty());

    // Expected query columns: the base ones, then the newer ones, in that order.
    std::vector<std::string> expectedQueryColumns = queryBaseColumns();
    expectedQueryColumns.insert(expectedQueryColumns.end(), queryNewerColumns().begin(), queryNewerColumns().end());
    EXPECT_EQ(sqlColumns(parameterDb(), "query"), expectedQueryColumns);
    EXPECT_EQ(sqlColumns(parameterDb(), "parameter"), parameterColumns());
    // Only these two tables: no parameter_tmp is left over.
    EXPECT_EQ(tables(), (std::vector<std::string>{"parameter", "query"}));

    // Old values unchanged; the new columns hold their defaults.
    const auto queryAfter = rows("select * from query order by rowid");
    ASSERT_EQ(queryAfter.size(), 2u);
    for (std::size_t r = 0; r < queryAfter.size(); ++r) {
        // The first 16 values are the old columns; the six added after them must hold their
        // defaults.
        std::vector<SqlValue> old(queryAfter[r].begin(), queryAfter[r].begin() + 16);
        EXPECT_EQ(old, queryBefore[r]);
        std::vector<SqlValue> added(queryAfter[r].begin() + 16, queryAfter[r].end());
        EXPECT_EQ(added, (std::vector<SqlValue>{std::nullopt, "0", "RAW", std::nullopt, "0", std::nullopt}));
    }
    const auto parameterAfter = rows("select * from parameter order by rowid");
    ASSERT_EQ(parameterAfter.size(), 2u);
    for (std::size_t r = 0; r < parameterAfter.size(); ++r) {
        std::vector<SqlValue> expected = parameterBefore[r];
        // The rebuilt row is the old one plus version_no at its default "1".
        expected.push_back("1");
        EXPECT_EQ(parameterAfter[r], expected);
    }

    // The rebuilt table: the statement held by qCreateTempTable, letter for letter, under
    // the final name, keyed on ExtractPath.
    const std::string createTmp =
        "CREATE TABLE \"parameter_tmp\" (\r\n"
        "  [ExtractPath] CHAR(100), \r\n"
        "  [ftp_enable] SMALLINT DEFAULT 0, \r\n"
        "  [ftp_host] CHAR(50), \r\n"
        "  [ftp_username] CHAR(30), \r\n"
        "  [ftp_password] CHAR(30), \r\n"
        "  [ftp_changedir] CHAR(30), \r\n"
        "  [ftp_portno] INT DEFAULT 21, \r\n"
        "  [version_no] INT DEFAULT 1,\r\n"
        "  CONSTRAINT [sqlite_autoindex_parameter_1] PRIMARY KEY ([ExtractPath]));\r\n";
    // The temp-table statement is a static of ExportRunner, so its text can be checked without a
    // database.
    EXPECT_EQ(ExportRunner::createParameterTmpSql(), createTmp);
    std::string created = createTmp;
    // SQLite keeps the text of a renamed table's CREATE statement with only the name replaced; 15
    // is the length of "\"parameter_tmp\"", quotes included.
    created.replace(created.find("\"parameter_tmp\""), 15, "\"parameter\"");
    created.erase(created.size() - 3);  // ";\r\n" is not kept
    EXPECT_EQ(sqlValue(parameterDb(), "select sql from sqlite_master where name = 'parameter'"), created);
    // Exactly one primary-key index on the rebuilt table.
    EXPECT_EQ(sqlValue(parameterDb(), "select count(*) from pragma_index_list('parameter') where origin = 'pk'"), "1");
    // A second row with the existing ExtractPath "/srv/a/" is refused, so the key is enforced.
    EXPECT_THROW(addSettings(parameterDb(), {{"ExtractPath", "/srv/a/"}}), std::runtime_error);

    // Tables open: definitions in stored order, settings ordered by ExtractPath.
    EXPECT_EQ(parts().TQuery.fieldByName("Seq").asString(), "10");
    // "/srv/a/" is current although it was stored second.
    EXPECT_EQ(parts().TParameter.fieldByName("ExtractPath").asString(), "/srv/a/");
    EXPECT_EQ(parts().TParameter.fieldByName("ftp_portno").asInteger(), 2222);

    // A second start changes nothing.
    const std::string bytes = readFile(parameterDb());
    const std::string dump = sqlDump(parameterDb());
    start();
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(sqlDump(parameterDb()), dump);
    EXPECT_EQ(readFile(parameterDb()), bytes);
}

// A file already in the current schema is read but never written.
TEST_F(StartupUpgrade, CurrentFileIsNotChanged) {
    addDefinition(parameterDb(), definition("1", "select 1"));
    addSettings(parameterDb(), settings("/srv/a/", "a.example"));
    const std::string bytes = readFile(parameterDb());

    start();

    EXPECT_EQ(readFile(parameterDb()), bytes);
    EXPECT_TRUE(parts().TQuery.active());
}

TEST_F(StartupUpgrade, EmptyQueryTableWithAllColumnsGetsNothingAdded) {
    const std::string bytes = readFile(parameterDb());
    start();
    EXPECT_EQ(readFile(parameterDb()), bytes);
    EXPECT_TRUE(parts().TQuery.isEmpty());
    EXPECT_TRUE(parts().TParameter.isEmpty());
    // On the empty settings table a field reads as "" rather than throwing.
    EXPECT_EQ(parts().TParameter.fieldByName("ExtractPath").asString(), "");
}

// ExtractPath values to store, and the one expected as current; nullopt means NULL.
struct CurrentRowCase {
    const char* name;
    std::vector<SqlValue> storedPaths;
    SqlValue current;
};

// Case names in test listings instead of raw bytes.
inline void PrintTo(const CurrentRowCase& c, std::ostream* os) { *os << c.name; }

class StartupUpgradeCurrentRow : public StartupUpgrade, public ::testing::WithParamInterface<CurrentRowCase> {};

TEST_P(StartupUpgradeCurrentRow, FirstInExtractPathOrderIsCurrent) {
    for (const auto& path : GetParam().storedPaths) addSettings(parameterDb(), {{"ExtractPath", path}});
    start();
    EXPECT_EQ(parts().TParameter.fieldByName("ExtractPath").isNull(), !GetParam().current.has_value());
    EXPECT_EQ(parts().TParameter.fieldByName("ExtractPath").asString(), GetParam().current.value_or(""));
}

// With SQLite's default binary ordering "/srv/B/" sorts before "/srv/a/", because uppercase
// letters come before lowercase, and NULL sorts before any text.
INSTANTIATE_TEST_SUITE_P(Order, StartupUpgradeCurrentRow,
                         ::testing::Values(CurrentRowCase{"TwoRows", {"/srv/z/", "/srv/a/"}, "/srv/a/"},
                                           CurrentRowCase{"UpperCaseFirst", {"/srv/a/", "/srv/B/"}, "/srv/B/"},
                                           CurrentRowCase{"NullFirst", {"/srv/a/", std::nullopt}, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BrokenParameterCase {
    const char* name;
    const char* parameterTable;  // the delivered parameter table
    // Settings rows stored in the broken table before start-up.
    std::vector<SqlRow> rows;
    const char* error;   // part of the engine's message
    const char* repair;  // what the line after it tells the operator to repair
};

// Case names in test listings instead of raw bytes.
inline void PrintTo(const BrokenParameterCase& c, std::ostream* os) { *os << c.name; }

class StartupUpgradeBrokenParameter : public StartupUpgrade,
                                      public ::testing::WithParamInterface<BrokenParameterCase> {};

TEST_P(StartupUpgradeBrokenParameter, RebuildFailsAndParameterStaysAsDelivered) {
    const BrokenParameterCase& c = GetParam();
    createParameterDb(parameterDb(), {ParameterDbSchema::PreUpgrade});
    addDefinition(parameterDb(), definition("1", "select 1"));
    // Replaces the upgraded parameter table with the case's statements, which may also create a
    // view or a stray table.
    sqlExec(parameterDb(), std::string("drop table parameter; ") + c.parameterTable);
    for (const auto& row : c.rows) addSettings(parameterDb(), row);
    // Schema text, rows and table list are kept to show the failed rebuild changes none of them.
    const std::string parameterSql = *sqlValue(parameterDb(), "select sql from sqlite_master where name = 'parameter'");
    const auto before = rows("select * from parameter order by rowid");
    const auto tablesBefore = tables();

    const std::string error = failingStart();

    // The engine's message, then one line naming the file, the table and the repair.
    const std::size_t lineBreak = error.find('\n');
    ASSERT_NE(lineBreak, std::string::npos) << error;
    EXPECT_NE(error.substr(0, lineBreak).find(c.error), std::string::npos) << error;
    // The character just before the line break must be a full stop.
    EXPECT_EQ(error[lineBreak - 1], '.') << error;
    const std::string advice = error.substr(lineBreak + 1);
    EXPECT_EQ(advice.find('\n'), std::string::npos) << error;
    // The advice line starts with the file's path and the table, then gives the case's repair and
    // ends in a fixed sentence.
    EXPECT_TRUE(advice.starts_with(parameterDb().string() + ": the table parameter could not be rebuilt and is left "
                                                            "as it was; "))
        << advice;
    EXPECT_NE(advice.find(c.repair), std::string::npos) << advice;
    EXPECT_TRUE(advice.ends_with(". Every start stops here until then.")) << advice;
    // The rebuild is undone as a whole: same CREATE text, rows and tables; for LeftOverTempTable
    // the stray parameter_tmp is still there.
    EXPECT_EQ(sqlValue(parameterDb(), "select sql from sqlite_master where name = 'parameter'"), parameterSql);
    EXPECT_EQ(rows("select * from parameter order by rowid"), before);
    EXPECT_EQ(tables(), tablesBefore);
    EXPECT_FALSE(parts().TQuery.active());
    EXPECT_FALSE(parts().TParameter.active());
    EXPECT_EQ(view.log, std::vector<std::string>{"MInfo"});
    // The probes before the rebuild did their work; the ones after it did not run.
    auto expected = queryBaseColumns();
    // Only these two newer query columns are present after the failed start.
    expected.push_back("QueryFooter");
    expected.push_back("SingleZipFile");
    EXPECT_EQ(sqlColumns(parameterDb(), "query"), expected);

    // The next start tries again and fails the same way.
    EXPECT_NE(failingStart().find(c.error), std::string::npos);
    EXPECT_EQ(rows("select * from parameter order by rowid"), before);
}

// The parameter columns without a primary key, so rows with the same ExtractPath can be stored and
// only the rebuilt table's key refuses them.
const char* const kNoKey =
    "create table parameter (ExtractPath CHAR(100), ftp_enable SMALLINT DEFAULT 0, ftp_host CHAR(50), "
    "ftp_username CHAR(30), ftp_password CHAR(30), ftp_changedir CHAR(30), ftp_portno INT DEFAULT 21)";

// The copy supplies the old table's columns plus one value for the 8-column temp table: six
// columns give 7 values and eight give 9, so both fail.
INSTANTIATE_TEST_SUITE_P(
    Rebuild, StartupUpgradeBrokenParameter,
    ::testing::Values(
        BrokenParameterCase{"DuplicateExtractPath",
                            kNoKey,
                            {settings("/srv/b/", "other"), settings("/srv/a/", "first"), settings("/srv/a/", "second")},
                            "UNIQUE constraint failed",
                            "repair it with an SQLite tool: give each row its own ExtractPath (\"/srv/a/\" is in more "
                            "than one row)"},
        BrokenParameterCase{"SixColumns",
                            "create table parameter (ExtractPath CHAR(100) PRIMARY KEY, ftp_enable SMALLINT, "
                            "ftp_host CHAR(50), ftp_username CHAR(30), ftp_password CHAR(30), ftp_changedir CHAR(30))",
                            {{{"ExtractPath", "/srv/a/"}}},
                            "has 8 columns but 7 values",
                            "repair it with an SQLite tool: leave it exactly the columns ExtractPath, ftp_enable, "
                            "ftp_host, ftp_username, ftp_password, ftp_changedir, ftp_portno, in this order"},
        BrokenParameterCase{"EightColumns",
                            "create table parameter (ExtractPath CHAR(100) PRIMARY KEY, ftp_enable SMALLINT, "
                            "ftp_host CHAR(50), ftp_username CHAR(30), ftp_password CHAR(30), "
                            "ftp_changedir CHAR(30), ftp_portno INT, extra TEXT)",
                            {{{"ExtractPath", "/srv/a/"}}},
                            "has 8 columns but 9 values",
                            "repair it with an SQLite tool: leave it exactly the columns ExtractPath, ftp_enable, "
                            "ftp_host, ftp_username, ftp_password, ftp_changedir, ftp_portno, in this order"},
        BrokenParameterCase{"LeftOverTempTable",
                            "create table parameter_tmp (x); create table parameter (ExtractPath CHAR(100) PRIMARY "
                            "KEY, ftp_enable SMALLINT, ftp_host CHAR(50), ftp_username CHAR(30), "
                            "ftp_password CHAR(30), ftp_changedir CHAR(30), ftp_portno INT)",
                            {{{"ExtractPath", "/srv/a/"}}},
                            "already exists",
                            "repair it with an SQLite tool: drop the table parameter_tmp left over from an earlier "
                            "attempt"},
        BrokenParameterCase{"ViewOnParameter",
                            "create table parameter (ExtractPath CHAR(100) PRIMARY KEY, ftp_enable SMALLINT, "
                            "ftp_host CHAR(50), ftp_username CHAR(30), ftp_password CHAR(30), "
                            "ftp_changedir CHAR(30), ftp_portno INT); create view paths as select ExtractPath from "
                            "parameter",
                            {{{"ExtractPath", "/srv/a/"}}},
                            "view paths",
                            "check with an SQLite tool that the file can be written"},
        // The engine's message ends in a byte above 127 ("\xc3\xa4", a UTF-8 a umlaut): it
        // still gets its full stop before the advice.
        BrokenParameterCase{"ViewOnAMissingTableNamedInUtf8",
                            "create table parameter (ExtractPath CHAR(100) PRIMARY KEY, ftp_enable SMALLINT, "
                            "ftp_host CHAR(50), ftp_username CHAR(30), ftp_password CHAR(30), "
                            "ftp_changedir CHAR(30), ftp_portno INT); create view archive as select * from "
                            "Ablage\xc3\xa4",
                            {{{"ExtractPath", "/srv/a/"}}},
                            "error in view archive: no such table: main.Ablage\xc3\xa4",
                            "check with an SQLite tool that the file can be written"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupUpgrade, SetVarColumnWithoutSetDisableFailsOnceThenPasses) {
    createParameterDb(parameterDb(), {ParameterDbSchema::PreUpgrade});
    // A pre-upgrade file that already has set_var_query_bf_pending.
    sqlExec(parameterDb(), "alter table query add set_var_query_bf_pending text");

    // The first start stops with the duplicate-column error, and a second start over the same file
    // then opens TQuery with set_disable.
    EXPECT_NE(failingStart().find("duplicate column name: set_var_query_bf_pending"), std::string::npos);
    EXPECT_FALSE(parts().TQuery.active());

    start();
    EXPECT_TRUE(parts().TQuery.active());
    // findField gives nullptr for a column the table lacks.
    EXPECT_NE(parts().TQuery.findField("set_disable"), nullptr);
}

TEST_F(StartupUpgrade, MissingFileIsAnErrorAndIsNotCreated) {
    fs::remove(parameterDb());
    view.autoBox = false;

    const std::string error = failingStart();

    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    // Opening does not create the file.
    EXPECT_FALSE(fs::exists(parameterDb()));
    EXPECT_FALSE(parts().TQuery.active());
    // The connection stays up: the parameter.db step comes after it.
    EXPECT_TRUE(parts().Mysql.connected());
}

TEST_F(StartupUpgrade, MissingQueryTableNamesTheTable) {
    sqlExec(parameterDb(), "drop table query");
    const std::string dump = sqlDump(parameterDb());

    EXPECT_NE(failingStart().find("no such table: query"), std::string::npos);
    // The failure creates no table and changes nothing else.
    EXPECT_EQ(sqlDump(parameterDb()), dump);
}

TEST_F(StartupUpgrade, NotADatabaseIsAnErrorAndTheFileStaysUnchanged) {
    std::string junk;
    // 300 lines of plain text, which SQLite does not take for a database.
    for (int i = 0; i < 300; ++i) junk += "definitions, but not SQLite\r\n";
    writeFile(parameterDb(), junk);

    EXPECT_NE(failingStart().find("not a database"), std::string::npos);
    EXPECT_EQ(readFile(parameterDb()), junk);
    // No box: the error goes to the caller.
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_FALSE(parts().TQuery.active());
}

TEST_F(StartupUpgrade, AutoTickedBeforeTheUpgradeFails) {
    // Auto is "1" and parameter.db is removed, so the upgrade step fails.
    writeMyIp(myIp(), {"#Database Name", fixtureAccount().database, "#Server IP", "Localhost", "#Port No", "3306",
                       "#Auto", "1"});
    fs::remove(parameterDb());

    failingStart();

    // The box is ticked before the upgrade step, so it stays ticked after that step fails.
    EXPECT_TRUE(view.autoBox);
    // The tick then fails on the closed table and closes nothing.
    EXPECT_THROW(runner().TimerAutoTimer(), std::exception);
    EXPECT_EQ(view.closes, 0);
}

}  // namespace
}  // namespace norva::test
