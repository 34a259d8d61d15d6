// The SQLite query: any SELECT, read at open; probes; statements without rows.
#include <gtest/gtest.h>

#include "DatasetFixture.h"

namespace norva::test {
namespace {

// Each test gets an empty query table and a query named qLiteGen; that name prefixes the dataset's
// own errors but not engine messages.
class SqliteQueryTest : public SqliteFileTest {
protected:
    SqliteQuery q{conn, "qLiteGen"};

    void SetUp() override {
        SqliteFileTest::SetUp();
        exec("CREATE TABLE query (Seq INTEGER, Description TEXT, QueryFooter TEXT)");
    }

    // Closes, sets the SQL and opens again, returning the DatasetError text or "(opened)"; after a
    // successful open the query's fields stay readable.
    std::string openError(const std::string& sql) {
        q.close();
        q.setSQL(sql);
        try {
            q.open();
        } catch (const DatasetError& e) {
            return e.what();
        }
        return "(opened)";
    }
};

TEST_F(SqliteQueryTest, ProbesSucceedOnEmptyTablesAndFailOnMissingColumns) {
    const std::pair<const char*, const char*> cases[] = {
        {"select QueryFooter from query limit 1", "(opened)"},
        {"select SingleZipFile from query limit 1", "no such column: SingleZipFile"},
        {"select version_no from parameter limit 1", "no such table: parameter"},
    };
    // A probe with limit 1 opens even on an empty table, so it tests that a column exists without
    // needing data; a missing column or table gives the engine message.
    for (const auto& [sql, result] : cases) EXPECT_EQ(openError(sql), result) << sql;
}

TEST_F(SqliteQueryTest, ReadsTheRowsOfAnySelect) {
    exec("INSERT INTO query VALUES (1, 'a', NULL)");
    exec("INSERT INTO query VALUES (2, 'b', 'f')");
    // An aggregate over the table yields one computed row, and the query is read-only: canModify
    // is false and insert throws.
    q.setSQL("select count(*) as n, max(Description) as d from query");
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    // The alias n is found as "N", since field lookup ignores ASCII case.
    EXPECT_EQ(q.fieldByName("N").asInteger(), 2);
    EXPECT_EQ(q.fieldByName("d").asString(), "b");
    EXPECT_FALSE(q.canModify());
    EXPECT_THROW(q.insert(), DatasetError);
    q.close();

    q.setSQL("select * from query where Description = ?");
    // params bind in order to the ? placeholders when the query opens.
    q.params = {Value(std::string("b"))};
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("QueryFooter").asString(), "f");
}

TEST_F(SqliteQueryTest, ExecuteRunsAStatementWithoutRows) {
    q.setSQL("alter table query add SingleZipFile integer default 0");
    // execute runs a statement that returns no rows and leaves the query inactive.
    q.execute();
    EXPECT_EQ(openError("select SingleZipFile from query limit 1"), "(opened)");
    // The added column's declared type "integer" gives FieldType::Integer.
    EXPECT_EQ(q.fieldByName("SingleZipFile").dataType(), FieldType::Integer);
    q.close();
    q.setSQL("insert into query (Seq) values (5)");
    EXPECT_EQ(q.execute(), 1);
    EXPECT_FALSE(q.active());
    // open accepts only statements that return rows; the delete is refused with the query's name
    // in front, and the readBack shows the row still there.
    EXPECT_EQ(openError("delete from query"), "qLiteGen: The statement returns no rows");
    // The row inserted after the alter got the column default 0 for SingleZipFile.
    EXPECT_EQ(readBack("select Seq, SingleZipFile from query"), std::vector<std::string>{"5|0"});
}

TEST_F(SqliteQueryTest, AQueryOnOneKeyedTableCanInsertAndEdit) {
    // The settings-file lookup: select one row by key, insert it when missing.
    exec(
        "CREATE TABLE [parameter] ([norva_database] CHAR(255), [norva_username] CHAR(255), [norva_ssh] CHAR(255), "
        "CONSTRAINT [sqlite_autoindex_parameter_1] PRIMARY KEY ([norva_database]))");
    // The select reads a single keyed table with all its columns, and it is modifiable even while
    // it returns no rows.
    q.setSQL("select * from parameter where norva_database='backend'");
    q.open();
    ASSERT_TRUE(q.isEmpty());
    ASSERT_TRUE(q.canModify());
    q.insert();
    q.fieldByName("norva_database").setString("backend");
    q.fieldByName("norva_username").setString("2AnAkBU++");
    // After post the new row is current, and the unset norva_ssh column is NULL.
    q.post();
    EXPECT_EQ(q.state(), Dataset::State::Browse);
    EXPECT_EQ(q.fieldByName("norva_username").asString(), "2AnAkBU++");
    EXPECT_TRUE(q.fieldByName("norva_ssh").isNull());
    // A second edit updates the same row, and the file still holds just one row.
    q.edit();
    q.fieldByName("norva_username").setString("other");
    q.post();
    EXPECT_EQ(readBack("select * from parameter"), std::vector<std::string>{"backend|other|<null>"});
}

TEST_F(SqliteQueryTest, AQueryWithoutTheKeyIsReadOnly) {
    exec("CREATE TABLE p (k TEXT PRIMARY KEY, v TEXT)");
    // A select lacking the primary key column is read-only, and so is a select over two tables.
    q.setSQL("select v from p");
    q.open();
    EXPECT_FALSE(q.canModify());
    q.close();
    q.setSQL("select p.k, p.v, query.Seq from p, query");
    q.open();
    EXPECT_FALSE(q.canModify());
}

}  // namespace
}  // namespace norva::test
