// The SQLite connection: opening files, statements, parameters, transactions.
#include <gtest/gtest.h>

#include <filesystem>

#include "DatasetFixture.h"

namespace norva::test {
namespace {

// Runs the action and returns the DatasetError message, or "(no error)" when it returns normally;
// any other exception type passes out to the test.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DatasetError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(SqliteConnection, AMissingFileIsAnErrorAndIsNotCreated) {
    TempDir dir;
    std::string path = (dir / "parameter.db").string();
    SqliteConnection conn(path);
    // Without forceCreate a missing file fails to open, and the message quotes the full path.
    EXPECT_EQ(errorOf([&] { conn.open(); }), "Database file \"" + path + "\" does not exist");
    // The first statement opens lazily, with the same result.
    EXPECT_EQ(errorOf([&] { conn.execute("select 1"); }), "Database file \"" + path + "\" does not exist");
    // Neither failure left the connection open or created the file.
    EXPECT_FALSE(conn.isOpen());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SqliteConnection, ForceCreateMakesTheFile) {
    TempDir dir;
    std::string path = (dir / "dbsetting.db").string();
    SqliteConnection conn(path);
    conn.forceCreate = true;
    // With forceCreate set, the first execute opens the connection lazily and creates the file.
    conn.execute("CREATE TABLE t (a)");
    EXPECT_TRUE(conn.isOpen());
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(SqliteConnection, AFileThatIsNoDatabaseFailsWithTheEngineMessage) {
    TempDir dir;
    // 2000 bytes of 'x' are no SQLite file; the failure comes with the first statement and carries
    // the engine's message unchanged.
    writeFile(dir / "parameter.db", std::string(2000, 'x'));
    SqliteConnection conn((dir / "parameter.db").string());
    EXPECT_EQ(errorOf([&] { conn.execute("select * from query"); }), "file is not a database");
}

class SqliteConnectionFile : public SqliteFileTest {};

TEST_F(SqliteConnectionFile, EngineMessagesArePassedOn) {
    exec("CREATE TABLE query (Seq INTEGER)");
    const std::pair<const char*, const char*> cases[] = {
        {"select QueryFooter from query limit 1", "no such column: QueryFooter"},
        {"select version_no from parameter limit 1", "no such table: parameter"},
        {"alter table query add Seq text", "duplicate column name: Seq"},
        {"selec 1", "near \"selec\": syntax error"},
    };
    // Each message is SQLite's own text, passed on without a dataset name in front.
    for (const auto& [sql, message] : cases) EXPECT_EQ(errorOf([&] { conn.execute(sql); }), message) << sql;
}

TEST_F(SqliteConnectionFile, ParametersAreBoundNotSpliced) {
    exec("CREATE TABLE t (a TEXT, b TEXT)");
    const std::string tricky = "O'Brien'); DROP TABLE t; --";
    // The values are bound parameters, so the quote and semicolon in the text stay data;
    // std::nullopt binds NULL, and execute returns the count of changed rows, 1.
    EXPECT_EQ(conn.execute("INSERT INTO t VALUES (?, ?)", {tricky, std::nullopt}), 1);
    EXPECT_EQ(readBack("SELECT a, b IS NULL FROM t"), std::vector<std::string>{tricky + "|1"});
}

TEST_F(SqliteConnectionFile, OnlyOneStatementRunsAtATime) {
    exec("CREATE TABLE t (a)");
    // Two statements in one string are refused before either runs: the insert does not happen and
    // the count stays 0.
    EXPECT_EQ(errorOf([&] { conn.execute("INSERT INTO t VALUES (1); DROP TABLE t"); }),
              "Only one SQL statement can be run at a time");
    EXPECT_EQ(readBack("SELECT count(*) FROM t"), std::vector<std::string>{"0"});
    // A closing semicolon, blanks and comments are fine.
    exec("INSERT INTO t VALUES (1); \r\n-- done\r\n");
    EXPECT_EQ(readBack("SELECT count(*) FROM t"), std::vector<std::string>{"1"});
}

TEST_F(SqliteConnectionFile, TransactionsCommitOrRollBackTogether) {
    exec("CREATE TABLE t (a)");
    // The two inserts between begin and rollback are undone together, so the other connection sees
    // none; after rollback a new begin is allowed.
    conn.begin();
    EXPECT_TRUE(conn.inTransaction());
    exec("INSERT INTO t VALUES (1)");
    exec("INSERT INTO t VALUES (2)");
    conn.rollback();
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(readBack("SELECT count(*) FROM t"), std::vector<std::string>{"0"});
    conn.begin();
    exec("INSERT INTO t VALUES (1)");
    conn.commit();
    EXPECT_EQ(readBack("SELECT count(*) FROM t"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace norva::test
