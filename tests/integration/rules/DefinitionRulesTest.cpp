// New-definition defaults and save checks of TQuery, on real parameter.db files and
// the real MariaDB server (fixture "mariadb").
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ParameterDb.h"
#include "RecordingView.h"
#include "ScriptedDialogs.h"
#include "SqliteFile.h"
#include "TestSupport.h"
#include "app/ExportRunner.h"
#include "app/RunnerParts.h"
#include "dbshared/zq_database.h"

namespace norva {
namespace {

namespace fs = std::filesystem;
using test::Box;
using test::closedPort;
using test::sqlDump;
using test::sqlExec;
using test::SqlRow;
using test::sqlRows;
using test::SqlValue;
using test::sqlValue;

// The query table of the demo's parameter.db: integer Seq, CHAR(n) texts.
const char* const kDemoQueryTable =
    "CREATE TABLE query (\n"
    "  Seq INTEGER, Description CHAR(100), ExtractionMethod CHAR(20), WithFieldName INTEGER,\n"
    "  FieldDelimeter CHAR(10), FieldName4Filename CHAR(50), FieldName4ZipFileName CHAR(50),\n"
    "  QueryLoop TEXT, QueryPending TEXT, SetVar1 CHAR(50), SetVar2 CHAR(50), SetVar3 CHAR(50),\n"
    "  HeaderAndDetail INTEGER, QueryHeader TEXT, QueryDetail TEXT, QueryExecAfter TEXT,\n"
    "  QueryFooter text, SingleZipFile integer default 0, ExtractEngine varchar(20) default \"RAW\",\n"
    "  rtm_filename varchar(100), set_disable integer default 0, set_var_query_bf_pending text%EXTRA%)";

// Puts extra column definitions in place of the 7-character %EXTRA% marker, e.g. ", Created
// DATETIME" adds one column before the closing parenthesis; the default empty string gives the
// demo table as it is.
std::string demoQueryTable(const std::string& extraColumns = "") {
    std::string sql = kDemoQueryTable;
    sql.replace(sql.find("%EXTRA%"), 7, extraColumns);
    return sql;
}

// Reads the DateTime as UTC through timegm, so two server times compare as plain integers whatever
// the host's time zone; tm wants the year minus 1900 and a zero-based month.
std::int64_t secondsOf(const DateTime& dt) {
    std::tm tm{};
    tm.tm_year = dt.year - 1900;
    tm.tm_mon = dt.month - 1;
    tm.tm_mday = dt.day;
    tm.tm_hour = dt.hour;
    tm.tm_min = dt.minute;
    tm.tm_sec = dt.second;
    return static_cast<std::int64_t>(::timegm(&tm));
}

// Seconds since midnight, e.g. 01:02:03 gives 3723; used where only the time of day or its absence
// matters.
int secondOfDay(const DateTime& dt) { return dt.hour * 3600 + dt.minute * 60 + dt.second; }

// The exact text of a refused-save warning, e.g. "Sequence" must have Value for the label
// Sequence.
std::string warningText(const std::string& label) { return "\"" + label + "\" must have Value"; }

// Every field of a complete definition that the checks look at.
SqlRow completeDefinition() {
    // HeaderAndDetail 1 makes the header, detail and footer queries required as well, so all of
    // them are filled; cases then override single entries to empty exactly the fields they test.
    return {{"FieldName4Filename", "fname"}, {"Seq", "7"},
            {"Description", "Customers"},    {"QueryPending", "SELECT 1"},
            {"QueryExecAfter", "DO 0"},      {"HeaderAndDetail", "1"},
            {"QueryHeader", "SELECT 2"},     {"QueryDetail", "SELECT 3"},
            {"QueryFooter", "SELECT 4"}};
}

// An ExportRunner whose TQuery works on a parameter.db in a temp folder and whose
// Mysql talks to the fixture server; FormCreate is not run.
class DefinitionRules : public ::testing::Test {
protected:
    // The C locale keeps text and number conversions the same on every host. The server connection
    // opens here so each test can count statements from the start, while TQuery opens later on the
    // parameter.db each test builds.
    void SetUp() override {
        std::setlocale(LC_ALL, "C");
        runner = std::make_unique<ExportRunner>(view, dialogs, dir.slash());
        configure(parts().Mysql);
        parts().Mysql.connect();
    }
    void TearDown() override {
        // Closes TQuery only when the runner was built.
        if (runner) parts().TQuery.close();
    }

    static void configure(MysqlConnection& c) {
        // Every connection setting comes from the mariadb fixture; the port is read as an integer.
        c.server = test::fixtureValue("mariadb", "HOST");
        c.port = test::fixtureInt("mariadb", "PORT");
        c.username = test::fixtureValue("mariadb", "USER");
        c.password = test::fixtureValue("mariadb", "PASSWORD");
        c.database = test::fixtureValue("mariadb", "DATABASE");
    }

    // parameter.db with the delivered query table, as the start-up leaves it.
    void openDelivered() {
        // Creates the file with the delivered query table before TQuery opens it.
        test::createParameterDb(file);
        openTQuery();
    }
    // parameter.db whose query table is created by `sql`.
    void openWith(const std::string& sql) {
        // The CREATE statement runs on the file directly, before TQuery opens it.
        sqlExec(file, sql);
        openTQuery();
    }
    void openTQuery() {
        // TQuery reads its file path from Lite, so the path has to be set before open.
        parts().Lite.database = file.string();
        parts().TQuery.open();
    }

    Dataset& q() { return parts().TQuery; }
    // Builds a RunnerParts from the runner on each call; the runner must exist, which SetUp
    // ensures.
    RunnerParts parts() { return RunnerParts(*runner); }

    void assign(const SqlRow& values) {
        // A present value sets the field's text and std::nullopt sets NULL, so cases can tell an
        // empty string from NULL.
        for (const auto& [name, value] : values) {
            if (value)
                q().fieldByName(name).setString(*value);
            else
                q().fieldByName(name).setNull();
        }
    }

    // Statements the session has sent since the last call (the SHOW itself left out).
    long long questionsSinceLast() {
        auto read = [this] {
            MysqlQuery s(parts().Mysql);
            s.setSQL("SHOW SESSION STATUS LIKE 'Questions'");
            s.open();
            return s.fieldByName("Value").asInteger();
        };
        // On the first call two reads in a row measure how many Questions one SHOW itself adds,
        // and the second read becomes the baseline, so that call returns 0 when nothing else ran.
        if (!showCost_) {
            const long long a = read();
            const long long b = read();
            showCost_ = b - a;
            last_ = b;
        }
        const long long now = read();
        // The count since the baseline minus the SHOW just made, e.g. last_ 101, showCost_ 1, now
        // 104 gives 2 statements sent in between.
        const long long sent = now - last_ - *showCost_;
        last_ = now;
        return sent;
    }

    // A refused post: exactly the one warning, the silent abort, state kept.
    void expectRefused(const std::string& label, Dataset::State state = Dataset::State::Insert) {
        // Old boxes are cleared so the count covers this post only; the post must show one Warning
        // box with the label's text, throw SilentAbort and leave the dataset in the given state,
        // Insert for a new row and Edit for an edited one.
        dialogs.clear();
        EXPECT_THROW(q().post(), SilentAbort);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Warning);
        EXPECT_EQ(dialogs.boxes()[0].caption, "Warning");
        EXPECT_EQ(dialogs.boxes()[0].text, warningText(label));
        EXPECT_EQ(q().state(), state);
    }

    // Reads the column of the query table; callers have stored exactly one row, so the single
    // value is that row's.
    SqlValue stored(const std::string& column) { return sqlValue(file, "SELECT " + column + " FROM query"); }

    test::TempDir dir{"norva-rules"};
    // Built from dir, so dir has to be declared above it.
    fs::path file = dir / "parameter.db";
    test::RecordingView view;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<ExportRunner> runner;

private:
    // How many Questions one SHOW STATUS adds, measured once on the first questionsSinceLast call;
    // last_ is the reading the next count starts from.
    std::optional<long long> showCost_;
    long long last_ = 0;
};

// ---- New definitions ----

TEST_F(DefinitionRules, NewDefinitionOnTheDeliveredTable) {
    openDelivered();
    // Sets the baseline so the next count covers append alone.
    questionsSinceLast();
    q().append();
    EXPECT_EQ(questionsSinceLast(), 0) << "no date or time column: no server query";
    EXPECT_EQ(q().state(), Dataset::State::Insert);
    EXPECT_TRUE(q().modified());

    // The start values follow the delivered table's column declarations and defaults.
    EXPECT_EQ(q().fieldByName("ExtractionMethod").asString(), "Single");
    EXPECT_EQ(q().fieldByName("FieldDelimeter").asString(), "TAB");
    EXPECT_EQ(q().fieldByName("ExtractEngine").asString(), "RAW");
    EXPECT_EQ(q().fieldByName("SingleZipFile").value(), Value(std::int64_t{0}));
    EXPECT_EQ(q().fieldByName("set_disable").value(), Value(std::int64_t{0}));
    EXPECT_EQ(q().fieldByName("rtm_filename").value(), Value(std::string()));
    EXPECT_TRUE(q().fieldByName("QueryFooter").isNull());
    EXPECT_TRUE(q().fieldByName("set_var_query_bf_pending").isNull());
    EXPECT_EQ(q().fieldByName("Seq").value(), Value(std::string())) << "VARCHAR(10) Seq";
    EXPECT_EQ(q().fieldByName("WithFieldName").value(), Value(std::int64_t{0}));
    EXPECT_EQ(q().fieldByName("HeaderAndDetail").value(), Value(std::int64_t{0}));
    EXPECT_TRUE(q().fieldByName("QueryPending").isNull());
    // append builds the row in memory only; the file stays empty until post.
    EXPECT_EQ(sqlValue(file, "SELECT count(*) FROM query"), SqlValue("0")) << "the insert writes nothing";

    // Saving straight away names the first required column.
    expectRefused("Field Name for File name");

    // HeaderAndDetail stays 0 from append, so these five fields are all the checks require.
    assign({{"FieldName4Filename", "fname"},
            {"Seq", "1"},
            {"Description", "d"},
            {"QueryPending", "SELECT 1"},
            {"QueryExecAfter", "DO 0"}});
    q().post();
    EXPECT_EQ(q().state(), Dataset::State::Browse);
    const auto row = sqlRows(file,
                             "SELECT ExtractionMethod, FieldDelimeter, ExtractEngine, typeof(SingleZipFile), "
                             "typeof(set_disable), typeof(rtm_filename), rtm_filename, typeof(QueryFooter), "
                             "typeof(set_var_query_bf_pending), typeof(QueryHeader), QueryHeader FROM query");
    ASSERT_EQ(row.size(), 1u);
    // SingleZipFile and set_disable are stored as integers and rtm_filename as empty text, as
    // append set them.
    const std::vector<SqlValue> expected = {"Single", "TAB",  "RAW",  "integer", "integer", "text",
                                            "",       "text", "null", "text",    ""};
    EXPECT_EQ(row[0], expected) << "HeaderAndDetail 0 empties the header queries; the script stays NULL";
}

TEST_F(DefinitionRules, NewDefinitionWithIntegerSeqPassesTheSequenceCheck) {
    // The demo table declares Seq INTEGER, so append starts it at 0 rather than empty text; 0
    // counts as a value, so with the file name filled the first refusal moves on to Description.
    openWith(demoQueryTable());
    q().append();
    EXPECT_EQ(q().fieldByName("Seq").asString(), "0");
    EXPECT_EQ(q().fieldByName("Description").value(), Value(std::string())) << "CHAR(100)";
    q().fieldByName("FieldName4Filename").setString("fname");
    expectRefused("Description");
}

struct TimeColumnsCase {
    const char* title;
    const char* extraColumns;
    // Server round trips append needs: one per DATE, TIME, DATETIME or TIMESTAMP column, so the
    // case with Created, Day, At and Stamp expects 4.
    int serverQueries;
};

// gtest prints a case through this PrintTo, so failure messages show the title.
void PrintTo(const TimeColumnsCase& c, std::ostream* os) { *os << c.title; }

class DefinitionTimeColumns : public DefinitionRules, public ::testing::WithParamInterface<TimeColumnsCase> {};

TEST_P(DefinitionTimeColumns, OneServerQueryPerDateOrTimeColumn) {
    openWith(demoQueryTable(GetParam().extraColumns));
    // Server times read before and after append bracket each time value it sets; these reads fall
    // outside the counted window.
    const DateTime before = ff_DateTime_MySQL(parts().Mysql);
    questionsSinceLast();
    q().append();
    EXPECT_EQ(questionsSinceLast(), GetParam().serverQueries);
    const DateTime after = ff_DateTime_MySQL(parts().Mysql);

    EXPECT_EQ(q().fieldByName("Seq").value(), Value(std::int64_t{0}));
    EXPECT_EQ(q().fieldByName("ExtractEngine").asString(), "RAW");
    for (int i = 0; i < q().fieldCount(); ++i) {
        const Field& f = q().field(i);
        if (f.dataType() == FieldType::DateTime) {
            // A DATETIME field must lie between the two readings, to the second.
            const auto t = secondsOf(f.asDateTime());
            EXPECT_GE(t, secondsOf(before)) << f.name();
            EXPECT_LE(t, secondsOf(after)) << f.name();
        } else if (f.dataType() == FieldType::Date) {
            // A DATE may show either day if midnight passes during append; its time part must be
            // zero.
            const DateTime d = f.asDateTime();
            EXPECT_TRUE((d.year == before.year && d.month == before.month && d.day == before.day) ||
                        (d.year == after.year && d.month == after.month && d.day == after.day))
                << f.name();
            EXPECT_EQ(secondOfDay(d), 0) << f.name() << " keeps the date only";
        } else if (f.dataType() == FieldType::Time) {
            const DateTime t = f.asDateTime();
            // A TIME has year 0; its seconds are compared only when both readings fall on the same
            // day, since a midnight crossing would wrap the range.
            EXPECT_EQ(t.year, 0) << f.name() << " keeps the time of day only";
            if (before.day == after.day) {
                EXPECT_GE(secondOfDay(t), secondOfDay(before)) << f.name();
                EXPECT_LE(secondOfDay(t), secondOfDay(after)) << f.name();
            }
        }
    }
}

// Each title becomes the test name suffix, e.g.
// Columns/DefinitionTimeColumns.OneServerQueryPerDateOrTimeColumn/datetime.
INSTANTIATE_TEST_SUITE_P(
    Columns, DefinitionTimeColumns,
    ::testing::Values(TimeColumnsCase{"none", "", 0}, TimeColumnsCase{"datetime", ", Created DATETIME", 1},
                      TimeColumnsCase{"three", ", Created DATETIME, Day DATE, At TIME, Stamp TIMESTAMP", 4}),
    [](const auto& info) { return std::string(info.param.title); });

TEST_F(DefinitionRules, FailingTimeQueryStopsAtItsColumn) {
    // Seq comes before Created in column order, so it gets its start value before the server is
    // asked.
    openWith(
        "CREATE TABLE query (Seq INTEGER, Created DATETIME, Description CHAR(100), ExtractionMethod CHAR(20),"
        " FieldDelimeter CHAR(10), ExtractEngine varchar(20))");
    parts().Mysql.disconnect();
    // A closed port makes the time query for Created fail with MysqlError.
    parts().Mysql.port = closedPort();
    EXPECT_THROW(q().append(), MysqlError);
    EXPECT_EQ(q().state(), Dataset::State::Insert) << "the new row stays for the caller's error box";
    EXPECT_EQ(q().fieldByName("Seq").value(), Value(std::int64_t{0})) << "handled before the time column";
    // Each column after Created is still NULL: start values are set in column order and stop at
    // the failure.
    for (const char* later : {"Created", "Description", "ExtractionMethod", "FieldDelimeter", "ExtractEngine"})
        EXPECT_TRUE(q().fieldByName(later).isNull()) << later;
    // Cancel drops the half-filled row, and the count shows nothing reached the file.
    q().cancel();
    EXPECT_EQ(sqlValue(file, "SELECT count(*) FROM query"), SqlValue("0"));
}

// ---- Starting values by declared type ----

enum class Start { Zero, EmptyText, ServerTime, None };

struct DeclaredTypeCase {
    const char* declared;
    Start start;
};

// Declared types mapped to the value expected after append: number types start at 0, CHAR and
// VARCHAR with a length at empty text, date and time types at the server time, and the remaining
// entries, among them BIGINT, INT8, bare CHAR and VARCHAR and an empty type, stay NULL.
const DeclaredTypeCase kDeclaredTypes[] = {
    {"INT", Start::Zero},
    {"INTEGER", Start::Zero},
    {"MEDIUMINT", Start::Zero},
    {"MEDIUM INT", Start::Zero},
    {"SMALLINT", Start::Zero},
    {"SMALL INT", Start::Zero},
    {"TINYINT", Start::Zero},
    {"TINY INT", Start::Zero},
    {"INT2", Start::Zero},
    {"int(11)", Start::Zero},
    {"UNSIGNED INTEGER", Start::Zero},
    {"REAL", Start::Zero},
    {"FLOAT", Start::Zero},
    {"DOUBLE", Start::Zero},
    {"DOUBLE PRECISION", Start::Zero},
    {"NUMERIC", Start::Zero},
    {"DECIMAL(10,2)", Start::Zero},
    {"NUMBER", Start::Zero},
    {"CHAR(10)", Start::EmptyText},
    {"VARCHAR(20)", Start::EmptyText},
    {"varchar(100)", Start::EmptyText},
    {"NVARCHAR(5)", Start::EmptyText},
    {"DATE", Start::ServerTime},
    {"TIME", Start::ServerTime},
    {"DATETIME", Start::ServerTime},
    {"TIMESTAMP", Start::ServerTime},
    {"BIGINT", Start::None},
    {"BIG INT", Start::None},
    {"UNSIGNED BIG INT", Start::None},
    {"UNSIGNED BIGINT", Start::None},
    {"INT8", Start::None},
    {"INT64", Start::None},
    {"TEXT", Start::None},
    {"CLOB", Start::None},
    {"BLOB", Start::None},
    {"BOOL", Start::None},
    {"BOOLEAN", Start::None},
    {"MONEY", Start::None},
    {"BINARY", Start::None},
    {"VARBINARY", Start::None},
    {"CHAR", Start::None},
    {"VARCHAR", Start::None},
    {"", Start::None},
};

TEST_F(DefinitionRules, StartingValueFollowsTheDeclaredType) {
    std::string sql = "CREATE TABLE t (";
    int timeColumns = 0;
    for (std::size_t i = 0; i < std::size(kDeclaredTypes); ++i) {
        // One column per case, named c0, c1 and so on, so column i belongs to kDeclaredTypes[i].
        sql += (i ? ", c" : "c") + std::to_string(i) + " " + kDeclaredTypes[i].declared;
        // Each time column costs one server query during append.
        if (kDeclaredTypes[i].start == Start::ServerTime) ++timeColumns;
    }
    sqlExec(file, sql + ")");
    parts().Lite.database = file.string();
    // A plain SqliteTable with MyAfterInserAssign as its afterInsert hook tests the start values
    // apart from TQuery; the empty list skips no column.
    SqliteTable t(parts().Lite, "t", "T");
    t.afterInsert = [this](Dataset& ds) { MyAfterInserAssign(ds, parts().Mysql, {}); };
    t.open();
    questionsSinceLast();
    t.append();
    EXPECT_EQ(questionsSinceLast(), timeColumns);

    for (std::size_t i = 0; i < std::size(kDeclaredTypes); ++i) {
        const Field& f = t.field(static_cast<int>(i));
        const Value v = f.value();
        SCOPED_TRACE(std::string("declared \"") + kDeclaredTypes[i].declared + "\"");
        switch (kDeclaredTypes[i].start) {
        case Start::Zero:
            EXPECT_EQ(f.asString(), "0");
            // Zero must be held as a number, not as the text "0".
            EXPECT_FALSE(std::holds_alternative<std::string>(v));
            break;
        case Start::EmptyText:
            EXPECT_EQ(v, Value(std::string()));
            break;
        case Start::ServerTime:
            // Only the type is checked; server time cannot be predicted to the value.
            EXPECT_TRUE(std::holds_alternative<DateTime>(v));
            break;
        case Start::None:
            EXPECT_TRUE(f.isNull());
            break;
        }
    }
}

// ---- The skip list ----

struct SkipCase {
    // skipsZaehler and skipsCreated say which of the two columns the list must leave NULL.
    const char* title;
    std::vector<std::string> skip;
    bool skipsZaehler;
    bool skipsCreated;
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.title; }

class SkipList : public DefinitionRules, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipList, NamesMatchWithAsciiLettersUpperCased) {
    // The second column name holds a non-ASCII letter in UTF-8, so cases can check that only ASCII
    // letters are case-folded when names are compared.
    sqlExec(file, "CREATE TABLE t (Seq INTEGER, \"Z\xC3\xA4hler\" INTEGER, Created DATETIME, Note CHAR(10))");
    parts().Lite.database = file.string();
    SqliteTable t(parts().Lite, "t", "T");
    const auto skip = GetParam().skip;
    // The skip list is captured by value into the hook.
    t.afterInsert = [this, skip](Dataset& ds) { MyAfterInserAssign(ds, parts().Mysql, skip); };
    t.open();
    questionsSinceLast();
    t.append();
    // Created is the only time column, so skipping it removes the one server query.
    EXPECT_EQ(questionsSinceLast(), GetParam().skipsCreated ? 0 : 1);
    EXPECT_EQ(t.fieldByName("Z\xC3\xA4hler").isNull(), GetParam().skipsZaehler);
    EXPECT_EQ(t.fieldByName("Created").isNull(), GetParam().skipsCreated);
    // Columns not on the list still get their start values.
    EXPECT_EQ(t.fieldByName("Seq").value(), Value(std::int64_t{0}));
    EXPECT_EQ(t.fieldByName("Note").value(), Value(std::string()));
}

// A listed name skips a column when both match after ASCII letters are upper-cased; names must
// match whole, and an entry anywhere in the list counts.
INSTANTIATE_TEST_SUITE_P(
    Entries, SkipList,
    ::testing::Values(SkipCase{"empty", {}, false, false}, SkipCase{"exact", {"Z\xC3\xA4hler"}, true, false},
                      SkipCase{"asciiCaseDiffers", {"z\xC3\xA4HLER"}, true, false},
                      // Upper-casing leaves "ä" as it is: "Ä" is another character.
                      SkipCase{"nonAsciiCaseDiffers", {"Z\xC3\x84HLER"}, false, false},
                      SkipCase{"lowerCaseDateColumn", {"created"}, false, true},
                      SkipCase{"laterEntriesCount", {"nothing", "CREATED", "z\xC3\xA4hler"}, true, true},
                      SkipCase{"partialNameDoesNotSkip", {"Create", "Z"}, false, false}),
    [](const auto& info) { return std::string(info.param.title); });

// ---- Required columns ----

struct WarningCase {
    const char* title;
    SqlRow changes;     // applied over a complete definition
    const char* label;  // expected warning; nullptr: saved
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.title; }

class RequiredColumns : public DefinitionRules, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(RequiredColumns, FirstEmptyColumnInOrderIsNamed) {
    openDelivered();
    // A dump of the whole file before append lets refused cases prove nothing was written.
    const std::string before = sqlDump(file);
    q().append();
    assign(completeDefinition());
    // Changes go over the complete definition, so only the listed fields are empty or NULL.
    assign(GetParam().changes);
    if (!GetParam().label) {
        q().post();
        EXPECT_TRUE(dialogs.boxes().empty());
        EXPECT_EQ(sqlValue(file, "SELECT count(*) FROM query"), SqlValue("1"));
        return;
    }
    expectRefused(GetParam().label);
    EXPECT_EQ(sqlDump(file), before) << "a refused save writes nothing";
}

// Checks run in this order: file name, Sequence, Description, pending query, exec-after query,
// then header, detail and footer queries, the last three unless HeaderAndDetail is 0, a NULL flag
// counting as needing them. Blank texts fail where the column is trimmed first, while a blank
// Description passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequiredColumns,
    ::testing::Values(
        WarningCase{"complete", {}, nullptr},
        WarningCase{"allEmpty",
                    {{"FieldName4Filename", ""},
                     {"Seq", ""},
                     {"Description", ""},
                     {"QueryPending", ""},
                     {"QueryExecAfter", ""},
                     {"QueryHeader", ""}},
                    "Field Name for File name"},
        WarningCase{"fileNameNull", {{"FieldName4Filename", std::nullopt}}, "Field Name for File name"},
        WarningCase{"seqAndLater", {{"Seq", ""}, {"Description", ""}}, "Sequence"},
        WarningCase{"descriptionAndExecAfter", {{"Description", ""}, {"QueryExecAfter", ""}}, "Description"},
        WarningCase{"pendingNull", {{"QueryPending", std::nullopt}}, "Pedning Query"},
        WarningCase{"execAfterOnly", {{"QueryExecAfter", " \r\n"}}, "Query Exec After"},
        WarningCase{"requiredBeforeHeader", {{"QueryExecAfter", ""}, {"QueryHeader", ""}}, "Query Exec After"},
        WarningCase{"header", {{"QueryHeader", "\t"}, {"QueryDetail", ""}}, "Header Query"},
        WarningCase{"detail", {{"QueryDetail", std::nullopt}, {"QueryFooter", ""}}, "Detail Query"},
        WarningCase{"footerEmpty", {{"QueryFooter", ""}}, "Footer Query"},
        WarningCase{"footerNullWithFlagNull",
                    {{"HeaderAndDetail", std::nullopt}, {"QueryFooter", std::nullopt}},
                    "Footer Query"},
        WarningCase{"headerWithFlagNull", {{"HeaderAndDetail", std::nullopt}, {"QueryHeader", ""}}, "Header Query"},
        WarningCase{"headerQueriesNotNeededWithFlag0",
                    {{"HeaderAndDetail", "0"},
                     {"QueryHeader", ""},
                     {"QueryDetail", std::nullopt},
                     {"QueryFooter", std::nullopt}},
                    nullptr},
        WarningCase{"blankDescriptionPasses", {{"Description", "   "}}, nullptr}),
    [](const auto& info) { return std::string(info.param.title); });

// Each refused save names only the first empty column, so filling it makes the next save name the
// following one.
TEST_F(DefinitionRules, NextSaveNamesTheNextEmptyColumn) {
    openDelivered();
    q().append();
    assign(completeDefinition());
    assign({{"Description", ""}, {"QueryExecAfter", ""}});
    expectRefused("Description");
    q().fieldByName("Description").setString("Orders");
    expectRefused("Query Exec After");
    q().fieldByName("QueryExecAfter").setString("DO 1");
    q().post();
    EXPECT_EQ(stored("Description"), SqlValue("Orders"));
}

TEST_F(DefinitionRules, BlanksOnlyPendingQueryIsTrimmedThenRefused) {
    openDelivered();
    q().append();
    assign(completeDefinition());
    // Blanks, tabs and line breaks at both ends leave the pending query empty, which then fails
    // its check.
    assign({{"QueryPending", " \t\r\n  \r\n"}, {"QueryHeader", "  SELECT 2\r\n"}});
    expectRefused("Pedning Query");
    // The refused row shows the trimming already done.
    EXPECT_EQ(q().fieldByName("QueryPending").value(), Value(std::string()));
    EXPECT_EQ(q().fieldByName("QueryHeader").asString(), "SELECT 2");
    EXPECT_EQ(sqlValue(file, "SELECT count(*) FROM query"), SqlValue("0"));
}

TEST_F(DefinitionRules, QueriesAreStoredTrimmedExceptTheFooter) {
    openDelivered();
    q().append();
    assign(completeDefinition());
    // Two control characters and a blank, then a NUL appended as a one-character string because a
    // C string would end at it; all of these are trimmed from the header query's ends like blanks.
    const std::string controls = std::string("\x01\x1f ", 3) + std::string(1, '\0');
    assign({{"QueryPending", "\r\n  SELECT 1\t\r\n"},
            {"QueryHeader", controls + "SELECT 2" + controls},
            {"QueryDetail", " SELECT 'caf\xC3\xA9' "},
            {"QueryExecAfter", "\tDO 0;\n"},
            {"QueryFooter", "  \t"},
            {"QueryLoop", "  SELECT 9  "}});
    q().post();
    const auto row = sqlRows(file,
                             "SELECT QueryPending, QueryHeader, QueryDetail, QueryExecAfter, QueryFooter, "
                             "QueryLoop FROM query");
    ASSERT_EQ(row.size(), 1u);
    // Non-ASCII bytes inside the detail query stay; only the ends are trimmed, while the footer
    // and QueryLoop keep their blanks.
    const std::vector<SqlValue> expected = {"SELECT 1", "SELECT 2", "SELECT 'caf\xC3\xA9'",
                                            "DO 0;",    "  \t",     "  SELECT 9  "};
    EXPECT_EQ(row[0], expected) << "a footer of blanks passes and is kept; other columns are not touched";
}

struct HeaderFlagCase {
    const char* title;
    SqlValue flag;
    bool emptied;
};

void PrintTo(const HeaderFlagCase& c, std::ostream* os) { *os << c.title; }

class HeaderRule : public DefinitionRules, public ::testing::WithParamInterface<HeaderFlagCase> {};

TEST_P(HeaderRule, FlagZeroEmptiesHeaderQueriesOtherwiseKeepsThem) {
    openDelivered();
    q().append();
    assign(completeDefinition());
    // The footer keeps its blanks when the flag is not 0 and is emptied together with the header
    // and detail when it is.
    assign({{"HeaderAndDetail", GetParam().flag}, {"QueryFooter", " SELECT 4 "}});
    q().post();
    const auto row = sqlRows(file, "SELECT QueryHeader, QueryDetail, QueryFooter, typeof(QueryFooter) FROM query");
    ASSERT_EQ(row.size(), 1u);
    // Flag 0 stores all three as empty text; NULL, 1 and 2 each keep them as given.
    const std::vector<SqlValue> expected = GetParam().emptied
                                               ? std::vector<SqlValue>{"", "", "", "text"}
                                               : std::vector<SqlValue>{"SELECT 2", "SELECT 3", " SELECT 4 ", "text"};
    EXPECT_EQ(row[0], expected);
}

INSTANTIATE_TEST_SUITE_P(Flags, HeaderRule,
                         ::testing::Values(HeaderFlagCase{"zero", "0", true}, HeaderFlagCase{"one", "1", false},
                                           HeaderFlagCase{"null", std::nullopt, false},
                                           HeaderFlagCase{"two", "2", false}),
                         [](const auto& info) { return std::string(info.param.title); });

// Emptying for flag 0 happens only after the checks pass, so a refused save leaves the header and
// footer queries on the row.
TEST_F(DefinitionRules, FlagZeroEmptiesOnlyOnTheWayToAWrite) {
    openDelivered();
    q().append();
    assign(completeDefinition());
    assign({{"HeaderAndDetail", "0"}, {"Description", ""}});
    expectRefused("Description");
    EXPECT_EQ(q().fieldByName("QueryHeader").asString(), "SELECT 2");
    EXPECT_EQ(q().fieldByName("QueryFooter").asString(), "SELECT 4");
}

// ---- The engine rule ----

struct EngineCase {
    const char* title;
    SqlValue engine;
    const char* method;
};

void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.title; }

class EngineRule : public DefinitionRules, public ::testing::WithParamInterface<EngineCase> {};

// Only the exact text RBuilder turns ExtractionMethod into Single; case and a trailing blank
// matter, and NULL leaves the method alone.
TEST_P(EngineRule, OnlyExactlyRBuilderForcesSingle) {
    openDelivered();
    q().append();
    assign(completeDefinition());
    assign({{"ExtractEngine", GetParam().engine}, {"ExtractionMethod", "Multiple"}});
    q().post();
    EXPECT_EQ(stored("ExtractionMethod"), SqlValue(GetParam().method));
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineRule,
                         ::testing::Values(EngineCase{"RBuilder", "RBuilder", "Single"},
                                           EngineCase{"lowerCase", "rbuilder", "Multiple"},
                                           EngineCase{"trailingBlank", "RBuilder ", "Multiple"},
                                           EngineCase{"raw", "RAW", "Multiple"},
                                           EngineCase{"null", std::nullopt, "Multiple"}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(DefinitionRules, RefusedEditKeepsEngineRuleAndTrimmingAndWritesNothing) {
    openDelivered();
    q().append();
    assign(completeDefinition());
    // One stored definition gives the edit a state to compare the file against.
    q().post();
    const std::string before = sqlDump(file);

    q().edit();
    assign({{"ExtractEngine", "RBuilder"},
            {"ExtractionMethod", "Multiple"},
            {"QueryDetail", "  SELECT 33 \n"},
            {"FieldName4Filename", ""}});
    // The refused post has already applied the engine rule and trimming to the row in memory,
    // though not to the file.
    expectRefused("Field Name for File name", Dataset::State::Edit);
    EXPECT_EQ(q().fieldByName("ExtractionMethod").asString(), "Single");
    EXPECT_EQ(q().fieldByName("QueryDetail").asString(), "SELECT 33");
    EXPECT_EQ(sqlDump(file), before);

    // Moving away saves first, so it is refused in the same way and the cursor stays.
    dialogs.clear();
    // first() tries to post the pending edit before it moves, so it fails with the same warning
    // and the row stays in Edit.
    EXPECT_THROW(q().first(), SilentAbort);
    EXPECT_EQ(q().state(), Dataset::State::Edit);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{warningText("Field Name for File name")});

    // A second program opening the file sees the stored definition unchanged.
    q().cancel();
    // A separate connection reads the file directly, apart from TQuery's row buffer.
    SqliteConnection other(file.string());
    SqliteTable reopened(other, "query");
    reopened.open();
    ASSERT_EQ(reopened.recordCount(), 1);
    EXPECT_EQ(reopened.fieldByName("FieldName4Filename").asString(), "fname");
    EXPECT_EQ(reopened.fieldByName("QueryDetail").asString(), "SELECT 3");
    EXPECT_EQ(sqlDump(file), before);
}

// ---- The helpers on their own ----

TEST_F(DefinitionRules, CheckTakesTheTextFormAsItIs) {
    openWith(demoQueryTable());
    q().append();  // Seq 0, texts "" or NULL
    const std::vector<std::string> none;
    EXPECT_NO_THROW(f_CheckNullFieldValue(q(), none, none, dialogs)) << "an empty list checks nothing";
    EXPECT_NO_THROW(f_CheckNullFieldValue(q(), {"seq", "HEADERANDDETAIL"}, {"S", "H"}, dialogs))
        << "the number 0 has the text 0; names ignore case";
    q().fieldByName("Description").setString(" ");
    EXPECT_NO_THROW(f_CheckNullFieldValue(q(), {"Description"}, {"D"}, dialogs)) << "a blank is a value";
    EXPECT_TRUE(dialogs.boxes().empty());
    // QueryLoop is NULL after append on the demo table; checks run in list order and the first
    // empty field ends them, so FieldName4Filename gets no box.
    EXPECT_THROW(f_CheckNullFieldValue(q(), {"Seq", "QueryLoop", "FieldName4Filename"}, {"S", "Loop", "F"}, dialogs),
                 SilentAbort);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{warningText("Loop")}) << "NULL fails; only the first shows";
}

TEST_F(DefinitionRules, UnknownFieldNameIsTheDatasetsError) {
    openWith(demoQueryTable());
    q().append();
    q().fieldByName("Description").setString("d");
    try {
        // Description, checked first, has a value, so the unknown name throws DatasetError from
        // the field lookup before any warning.
        f_CheckNullFieldValue(q(), {"Description", "NoSuchColumn", "QueryLoop"}, {"D", "N", "L"}, dialogs);
        FAIL() << "no error";
    } catch (const DatasetError& e) {
        EXPECT_EQ(std::string(e.what()), "TQuery: Field 'NoSuchColumn' not found");
    }
    EXPECT_TRUE(dialogs.boxes().empty()) << "no warning for an unknown name";

    // An empty field before the unknown name is reported first.
    EXPECT_THROW(f_CheckNullFieldValue(q(), {"QueryLoop", "NoSuchColumn"}, {"L", "N"}, dialogs), SilentAbort);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{warningText("L")});
}

TEST_F(DefinitionRules, MissingLabelNamesTheField) {
    openWith(demoQueryTable());
    q().append();
    // Two names but one label: the second field's warning uses its own name.
    EXPECT_THROW(f_CheckNullFieldValue(q(), {"Seq", "QueryLoop"}, {"Sequence"}, dialogs), SilentAbort);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{warningText("QueryLoop")});
}

TEST_F(DefinitionRules, ServerTimeIsAskedOnEveryCall) {
    questionsSinceLast();
    // Two calls in a row cost two statements, so the time is read from the server each time.
    const DateTime first = ff_DateTime_MySQL(parts().Mysql);
    const DateTime second = ff_DateTime_MySQL(parts().Mysql);
    EXPECT_EQ(questionsSinceLast(), 2);
    EXPECT_GE(secondsOf(second), secondsOf(first));
    // The readings must be at most five seconds apart, and a year over 2000 shows a real date was
    // read.
    EXPECT_LE(secondsOf(second) - secondsOf(first), 5);
    EXPECT_GT(first.year, 2000);

    parts().Mysql.disconnect();
    parts().Mysql.port = closedPort();
    // With a closed port the call fails with MysqlError.
    EXPECT_THROW(ff_DateTime_MySQL(parts().Mysql), MysqlError);
}

}  // namespace
}  // namespace norva
