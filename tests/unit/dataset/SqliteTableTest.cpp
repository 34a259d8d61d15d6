// The SQLite table: field types from declared types, reading order, and
// records written back one statement each.
#include <gtest/gtest.h>

#include "DatasetFixture.h"

namespace norva::test {
namespace {

// From the cases: case, blanks between words and a size in parentheses do not matter. The INT
// family maps to Integer, SMALL, TINY and INT2 to Smallint, BIG, INT8 and INT64 to Largeint, and
// REAL, FLOAT, DOUBLE, NUMERIC, DECIMAL and NUMBER to Float. CHAR and VARCHAR with a size are
// String, but without one they are WideMemo, as are TEXT, CLOB and an empty type.
TEST(SqliteFieldType, DeclaredTypesGiveTheseFieldTypes) {
    const std::pair<const char*, FieldType> cases[] = {
        {"INT", FieldType::Integer},
        {"integer", FieldType::Integer},
        {"MEDIUMINT", FieldType::Integer},
        {"MEDIUM INT", FieldType::Integer},
        {"UNSIGNED INT", FieldType::Integer},
        {"int(11)", FieldType::Integer},
        {"SMALLINT", FieldType::Smallint},
        {"SMALL  INT", FieldType::Smallint},
        {"TINYINT", FieldType::Smallint},
        {"TINY INT", FieldType::Smallint},
        {"INT2", FieldType::Smallint},
        {"REAL", FieldType::Float},
        {"FLOAT", FieldType::Float},
        {"DOUBLE PRECISION", FieldType::Float},
        {"NUMERIC", FieldType::Float},
        {"DECIMAL(10,2)", FieldType::Float},
        {"NUMBER", FieldType::Float},
        {"CHAR(100)", FieldType::String},
        {"varchar(20)", FieldType::String},
        {"NVARCHAR (30)", FieldType::String},
        {"DATE", FieldType::Date},
        {"TIME", FieldType::Time},
        {"DATETIME", FieldType::DateTime},
        {"TIMESTAMP", FieldType::DateTime},
        {"BIGINT", FieldType::Largeint},
        {"BIG INT", FieldType::Largeint},
        {"UNSIGNED BIG INT", FieldType::Largeint},
        {"UNSIGNED BIGINT", FieldType::Largeint},
        {"INT8", FieldType::Largeint},
        {"INT64", FieldType::Largeint},
        {"TEXT", FieldType::WideMemo},
        {"CLOB", FieldType::WideMemo},
        {"BLOB", FieldType::Blob},
        {"BOOLEAN", FieldType::Boolean},
        {"BOOL", FieldType::Boolean},
        {"MONEY", FieldType::Currency},
        {"BINARY", FieldType::Bytes},
        {"VARBINARY", FieldType::VarBytes},
        {"VARCHAR", FieldType::WideMemo},
        {"CHAR", FieldType::WideMemo},
        {"", FieldType::WideMemo},
    };
    // The types are compared as ints so a failure prints both numbers.
    for (const auto& [declared, type] : cases)
        EXPECT_EQ(static_cast<int>(sqliteFieldType(declared)), static_cast<int>(type)) << declared;
    // sqliteDeclaredSize takes the first number in the parentheses: 100 from CHAR(100), 10 from
    // DECIMAL(10,2), and 0 when there are none.
    EXPECT_EQ(sqliteDeclaredSize("CHAR(100)"), 100);
    EXPECT_EQ(sqliteDeclaredSize("DECIMAL(10,2)"), 10);
    EXPECT_EQ(sqliteDeclaredSize("TEXT"), 0);
}

TEST(SqliteFieldType, PlatformNumbers) {
    // Pins the numeric values of FieldType, so reordering or adding members before these fails
    // here.
    EXPECT_EQ(static_cast<int>(FieldType::String), 1);
    EXPECT_EQ(static_cast<int>(FieldType::Date), 9);
    EXPECT_EQ(static_cast<int>(FieldType::DateTime), 11);
    EXPECT_EQ(static_cast<int>(FieldType::WideString), 24);
    EXPECT_EQ(static_cast<int>(FieldType::Largeint), 25);
    EXPECT_EQ(static_cast<int>(FieldType::WideMemo), 39);
}

class SqliteTableTest : public SqliteFileTest {
protected:
    // The fixture's parameter table, named TParameter for its messages.
    SqliteTable parameter{conn, "parameter", "TParameter"};

    void SetUp() override {
        SqliteFileTest::SetUp();
        createParameterTable();
        // orderFields is set before any test opens the table, so every open reads rows by
        // ExtractPath.
        parameter.orderFields = "ExtractPath";
    }
};

TEST_F(SqliteTableTest, FieldsCarryTheirDeclaredTypes) {
    parameter.open();
    // fieldNames lists the columns in declared order.
    EXPECT_EQ(parameter.fieldNames(),
              (std::vector<std::string>{"ExtractPath", "ftp_enable", "ftp_host", "ftp_username", "ftp_password",
                                        "ftp_changedir", "ftp_portno", "version_no"}));
    EXPECT_EQ(parameter.fieldByName("ExtractPath").dataType(), FieldType::String);
    EXPECT_EQ(parameter.fieldByName("ExtractPath").declaredType(), "CHAR(100)");
    // size comes from the declared type: CHAR(100) gives 100.
    EXPECT_EQ(parameter.fieldByName("ExtractPath").size(), 100);
    EXPECT_EQ(parameter.fieldByName("ftp_enable").dataType(), FieldType::Smallint);
    EXPECT_EQ(parameter.fieldByName("ftp_portno").dataType(), FieldType::Integer);
}

TEST_F(SqliteTableTest, RowsComeInOrderFieldsOrderNullFirst) {
    exec("INSERT INTO parameter (ExtractPath) VALUES ('/b/')");
    exec("INSERT INTO parameter (ExtractPath) VALUES (NULL)");
    exec("INSERT INTO parameter (ExtractPath) VALUES ('/a/')");
    parameter.open();
    std::vector<std::string> order;
    for (; !parameter.eof(); parameter.next())
        order.push_back(parameter.field(0).isNull() ? "<null>" : parameter.field(0).asString());
    // Rows come in ascending ExtractPath order, with the NULL key before any text.
    EXPECT_EQ(order, (std::vector<std::string>{"<null>", "/a/", "/b/"}));

    // Without orderFields, and without a dataset name, rows come in stored order, so '/b/',
    // inserted first, is current.
    SqliteTable unordered(conn, "parameter");
    unordered.open();
    EXPECT_EQ(unordered.field(0).asString(), "/b/");  // stored order
}

TEST_F(SqliteTableTest, InsertEditAndDeleteReachTheFile) {
    parameter.open();
    parameter.insert();
    parameter.fieldByName("ExtractPath").setString("/out/");
    parameter.fieldByName("ftp_host").setString("ftp.example.com");
    parameter.post();
    // Columns not set get their declared defaults, and the new row stays current.
    EXPECT_EQ(parameter.fieldByName("ExtractPath").asString(), "/out/");
    // The posted row is read back from the file: ftp_portno 21 and ftp_enable 0 come from the
    // column defaults, as does version_no 1 in the readBack.
    EXPECT_EQ(parameter.fieldByName("ftp_portno").asInteger(), 21);
    EXPECT_EQ(parameter.fieldByName("ftp_enable").asString(), "0");
    EXPECT_EQ(readBack("SELECT * FROM parameter"),
              std::vector<std::string>{"/out/|0|ftp.example.com|<null>|<null>|<null>|21|1"});

    parameter.edit();
    // The text "2121" set on an INT column is stored as an integer, as typeof shows.
    parameter.fieldByName("ftp_portno").setString("2121");
    parameter.fieldByName("ftp_username").setString("alice");
    parameter.post();
    EXPECT_EQ(readBack("SELECT ftp_portno, typeof(ftp_portno), ftp_username FROM parameter"),
              std::vector<std::string>{"2121|integer|alice"});

    parameter.edit();
    parameter.fieldByName("ftp_username").setString("bob");
    // cancel restores the buffered values from the row, and nothing is written.
    parameter.cancel();
    EXPECT_EQ(parameter.fieldByName("ftp_username").asString(), "alice");
    EXPECT_EQ(readBack("SELECT ftp_username FROM parameter"), std::vector<std::string>{"alice"});

    // Removing the only row empties both the dataset and the file.
    parameter.remove();
    EXPECT_TRUE(parameter.isEmpty());
    EXPECT_TRUE(readBack("SELECT * FROM parameter").empty());
}

TEST_F(SqliteTableTest, RowsAreLocatedByPrimaryKey) {
    exec("INSERT INTO parameter (ExtractPath, ftp_host) VALUES ('/a/', 'one')");
    exec("INSERT INTO parameter (ExtractPath, ftp_host) VALUES ('/b/', 'two')");
    parameter.open();
    parameter.next();  // '/b/'
    parameter.edit();
    // Changing the key field is allowed: the update still finds the '/b/' row and rewrites its key
    // and ftp_host, leaving '/a/' alone.
    parameter.fieldByName("ExtractPath").setString("/c/");  // the key itself changes
    parameter.fieldByName("ftp_host").setString("three");
    parameter.post();
    EXPECT_EQ(readBack("SELECT ExtractPath, ftp_host FROM parameter ORDER BY ExtractPath"),
              (std::vector<std::string>{"/a/|one", "/c/|three"}));
    parameter.edit();
    parameter.fieldByName("ftp_host").setString("four");
    // This post locates the row by '/c/', the key the previous post wrote.
    parameter.post();  // found again under its new key
    // In ExtractPath order the first row is '/a/', so removing it leaves only '/c/'.
    parameter.first();
    parameter.remove();
    EXPECT_EQ(readBack("SELECT ExtractPath, ftp_host FROM parameter"), std::vector<std::string>{"/c/|four"});
}

TEST_F(SqliteTableTest, ADuplicateKeyFailsWithTheEngineMessageAndKeepsTheInsert) {
    exec("INSERT INTO parameter (ExtractPath) VALUES ('/a/')");
    parameter.open();
    parameter.append();
    parameter.fieldByName("ExtractPath").setString("/a/");
    parameter.fieldByName("ftp_host").setString("kept");
    try {
        parameter.post();
        FAIL() << "no error";
    } catch (const DatasetError& e) {
        // SQLite's constraint message is passed on as it is.
        EXPECT_STREQ(e.what(), "UNIQUE constraint failed: parameter.ExtractPath");
    }
    // The record stays in Insert with its values, and recordCount is still 1, the pending row not
    // counted.
    EXPECT_EQ(parameter.state(), Dataset::State::Insert);
    EXPECT_EQ(parameter.fieldByName("ftp_host").asString(), "kept");
    EXPECT_EQ(parameter.recordCount(), 1);
    parameter.fieldByName("ExtractPath").setString("/b/");
    // With a free key the same record posts, and as '/b/' it is record 2 in key order.
    parameter.post();
    EXPECT_EQ(parameter.recNo(), 2);
    EXPECT_EQ(readBack("SELECT ExtractPath, ftp_host FROM parameter ORDER BY 1"),
              (std::vector<std::string>{"/a/|<null>", "/b/|kept"}));
}

TEST_F(SqliteTableTest, ARowDeletedMeanwhileIsReportedNotSilentlyLost) {
    exec("INSERT INTO parameter (ExtractPath) VALUES ('/a/')");
    parameter.open();
    exec("DELETE FROM parameter");
    parameter.edit();
    parameter.fieldByName("ftp_host").setString("x");
    // The row vanished through the connection after open; edit still starts from the buffered row,
    // but post throws and the dataset stays in Edit.
    EXPECT_THROW(parameter.post(), DatasetError);
    EXPECT_EQ(parameter.state(), Dataset::State::Edit);
}

TEST_F(SqliteTableTest, ValuesAreStoredWithTheColumnsAffinity) {
    exec("CREATE TABLE typed (i INTEGER, t TEXT, r REAL, d DATE, tm TIME, dt DATETIME, b BLOB)");
    SqliteTable typed(conn, "typed", "TTyped");
    typed.open();
    typed.insert();
    // Each value is stored with the column's affinity: the text "7" becomes integer 7, the integer
    // 5 in a TEXT column becomes text "5", and "2.5" becomes a real.
    typed.fieldByName("i").setString("7");
    typed.fieldByName("t").setInteger(5);
    typed.fieldByName("r").setString("2.5");
    typed.fieldByName("d").setDateTime({2024, 3, 5, 10, 11, 12, 0});
    typed.fieldByName("tm").setDateTime({2024, 3, 5, 10, 11, 12, 0});
    typed.fieldByName("dt").setString("2024-03-05 10:11:12");
    // The length 3 is given so the string keeps its NUL byte; it is stored as a 3-byte blob.
    typed.fieldByName("b").setString(std::string("\0\1\2", 3));
    // A DATE field keeps only the date part of the DateTime, and a TIME field only the time, with
    // year, month and day zero.
    EXPECT_EQ(typed.fieldByName("d").asDateTime(), (DateTime{2024, 3, 5, 0, 0, 0, 0}));
    EXPECT_EQ(typed.fieldByName("tm").asDateTime(), (DateTime{0, 0, 0, 10, 11, 12, 0}));
    typed.post();
    // Date, time and datetime columns hold text in the forms valueText produces.
    EXPECT_EQ(readBack("SELECT typeof(i), i, typeof(t), t, typeof(r), r, d, tm, dt, typeof(b), length(b) FROM typed"),
              std::vector<std::string>{"integer|7|text|5|real|2.5|2024-03-05|10:11:12|2024-03-05 10:11:12|blob|3"});
    // After post the values read back in the fields' own types.
    EXPECT_EQ(typed.fieldByName("d").asDateTime(), (DateTime{2024, 3, 5, 0, 0, 0, 0}));
    EXPECT_EQ(typed.fieldByName("t").asString(), "5");
    EXPECT_EQ(typed.fieldByName("r").asFloat(), 2.5);
}

TEST_F(SqliteTableTest, TextWithQuotesIsStoredExactly) {
    parameter.open();
    parameter.insert();
    // Quotes, double quotes and a semicolon in the key are stored unchanged, and the following
    // edit finds the row again by that key.
    const std::string tricky = "/o'neil/\"x\"; DROP TABLE parameter; --";
    parameter.fieldByName("ExtractPath").setString(tricky);
    parameter.post();
    parameter.edit();
    parameter.fieldByName("ftp_host").setString("h'");
    parameter.post();
    EXPECT_EQ(readBack("SELECT ExtractPath, ftp_host FROM parameter"), std::vector<std::string>{tricky + "|h'"});
}

TEST_F(SqliteTableTest, ACompositeKeyWithoutRowidLocatesRowsByEveryKeyColumn) {
    // The key order (b, a) differs from both the column order and orderFields "a, b", and the
    // table has no rowid.
    exec("CREATE TABLE m (a TEXT, b INTEGER, v TEXT, PRIMARY KEY (b, a)) WITHOUT ROWID");
    exec("INSERT INTO m VALUES ('x', 1, 'one')");
    exec("INSERT INTO m VALUES ('x', 2, 'two')");
    exec("INSERT INTO m VALUES ('y', 1, 'three')");
    SqliteTable m(conn, "m");
    m.orderFields = "a, b";
    m.open();
    m.next();  // x, 2
    m.edit();
    m.fieldByName("v").setString("changed");
    m.post();
    m.append();
    m.fieldByName("a").setString("z");
    // The text "3" on the INTEGER column b reads back as the integer 3 after post.
    m.fieldByName("b").setString("3");
    m.post();
    EXPECT_EQ(m.fieldByName("b").asInteger(), 3);
    m.first();
    // In a, b order the first row is x, 1, the one removed.
    m.remove();
    EXPECT_EQ(readBack("SELECT a, b, v FROM m ORDER BY a, b"),
              (std::vector<std::string>{"x|2|changed", "y|1|three", "z|3|<null>"}));
}

class SqliteRowidTableTest : public SqliteFileTest {};

TEST_F(SqliteRowidTableTest, ATableWithoutKeyIsWrittenByRowid) {
    // Two identical rows: only the one edited may change.
    exec("CREATE TABLE query (Seq, Description TEXT)");
    exec("INSERT INTO query VALUES (1, 'same')");
    exec("INSERT INTO query VALUES (1, 'same')");
    SqliteTable query(conn, "query", "TQuery");
    query.open();
    EXPECT_EQ(query.fieldNames(), (std::vector<std::string>{"Seq", "Description"}));  // the rowid stays hidden
    // The second row, rowid 2, is the one edited.
    query.next();
    query.edit();
    query.fieldByName("Description").setString("changed");
    query.post();
    // Only rowid 2 changed although both rows held the same values, so the update was located by
    // rowid.
    EXPECT_EQ(readBack("SELECT rowid, Description FROM query ORDER BY rowid"),
              (std::vector<std::string>{"1|same", "2|changed"}));
    query.append();
    query.fieldByName("Seq").setInteger(3);
    query.post();
    query.first();
    // The first row, rowid 1, is removed, and the appended row got rowid 3.
    query.remove();
    EXPECT_EQ(readBack("SELECT rowid, Seq, Description FROM query ORDER BY rowid"),
              (std::vector<std::string>{"2|1|changed", "3|3|<null>"}));
}

TEST_F(SqliteRowidTableTest, AColumnNamedRowidDoesNotHideTheRowid) {
    // Here rowid is an ordinary column; _rowid_ still reaches the real rowid, and only the last
    // row, rowid 2, changes though both rows hold 'a' and 'x'.
    exec("CREATE TABLE t (rowid TEXT, v TEXT)");
    exec("INSERT INTO t VALUES ('a', 'x')");
    exec("INSERT INTO t VALUES ('a', 'x')");
    SqliteTable t(conn, "t");
    t.open();
    t.last();
    t.edit();
    t.fieldByName("v").setString("y");
    t.post();
    EXPECT_EQ(readBack("SELECT _rowid_, rowid, v FROM t ORDER BY _rowid_"),
              (std::vector<std::string>{"1|a|x", "2|a|y"}));
}

TEST_F(SqliteRowidTableTest, OpeningErrorsNameTheMissingTableOrColumn) {
    exec("CREATE TABLE query (Seq)");
    SqliteTable missing(conn, "nothere", "TMissing");
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees a DatasetError.
    EXPECT_THROW(
        {
            try {
                missing.open();
            } catch (const DatasetError& e) {
                // The engine's message, without the TMissing name.
                EXPECT_STREQ(e.what(), "no such table: nothere");
                throw;
            }
        },
        DatasetError);
    SqliteTable badOrder(conn, "query");
    // An unknown column in orderFields makes open fail with the engine's message.
    badOrder.orderFields = "Nope";
    try {
        badOrder.open();
        FAIL() << "no error";
    } catch (const DatasetError& e) {
        EXPECT_STREQ(e.what(), "no such column: Nope");
    }
    // A failed open leaves the table inactive.
    EXPECT_FALSE(badOrder.active());
}

}  // namespace
}  // namespace norva::test
