// The Test action with and without a loop query, the auto run, the before-script,
// the user-variable statement and the closing statement, against real servers.
#include <algorithm>
#include <chrono>
#include <clocale>
#include <iterator>
#include <regex>
#include <thread>

#include "ExportTestBed.h"

namespace fs = std::filesystem;

namespace norva::test {
namespace {

// Fixture for the run tests: each test gets a trail table whose rows record, in insert order,
// which before-scripts and closing statements ran.
class ExportRun : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        // The AUTO_INCREMENT id keeps insert order, so trail() can list entries in the order the
        // statements ran.
        sql("CREATE TABLE trail (id INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(60))");
    }
    // A case of a table starts on a new database, an empty extract folder and no boxes.
    void freshCase() {
        // The fixture's TearDown then this class's SetUp gives the next case a new database and a
        // new trail table, so no rows or sessions carry over from the case before.
        ExportTest::TearDown();
        fs::remove_all(out.path());
        fs::create_directories(out.path());
        // Only the boxes are reset here; the view keeps its counters and log, so cases that count
        // closes or read the log reset those fields themselves.
        dialogs.clear();
        SetUp();
    }
    // The trail's texts in insert order, read over the test's own connection, not the runner's.
    std::vector<std::string> trail() {
        std::vector<std::string> whats;
        for (auto& r : rows("SELECT what FROM trail ORDER BY id")) whats.push_back(r[0]);
        return whats;
    }
};

TEST_F(ExportRun, LoopQueryRepeatsTheWholeExportPerRowAndStaysOpen) {
    struct Case {
        const char* loop;
        std::vector<std::string> files;
        std::vector<std::string> trail;
        bool loopOpen;
    };
    // Three loop texts: whitespace only (CR, LF, tab) counts as no loop, so one run with the loop
    // query never opened. A query with no rows opens the loop but runs nothing. Three rows run
    // three times, with @run going 1, 2, 3 on the same session.
    const Case cases[] = {
        {" \r\n\t \n", {"run1.txt"}, {"before 1", "after 1"}, false},
        {"SELECT 1 FROM DUAL WHERE FALSE", {}, {}, true},
        {"SELECT 'x' AS k UNION ALL SELECT 'y' UNION ALL SELECT 'z'",
         {"run1.txt", "run2.txt", "run3.txt"},
         {"before 1", "after 1", "before 2", "after 2", "before 3", "after 3"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loop);
        freshCase();
        // @run is a session variable, so each pass of the loop sees the count left by the pass
        // before, which names the file run1.txt, run2.txt and so on.
        define({{"QueryLoop", c.loop},
                {"set_var_query_bf_pending",
                 "SET @run = IFNULL(@run, 0) + 1; INSERT INTO trail (what) VALUES (CONCAT('before ', @run))"},
                {"QueryPending", "SELECT @run AS run, CONCAT('run', @run, '.txt') AS fname"},
                {"QueryExecAfter", "INSERT INTO trail (what) VALUES (CONCAT('after ', @run))"}});
        settings();
        clickTest();
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
        EXPECT_EQ(outFiles(), c.files);
        EXPECT_EQ(trail(), c.trail);
        // Each file is the column-name line "run" then the run number, e.g. run2.txt holds "run"
        // CR LF "2" CR LF.
        for (std::size_t i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(outFile(c.files[i]), crlf({"run", std::to_string(i + 1)}));
        // One "Without Zip file process..." line per written file, none when the loop has no rows.
        EXPECT_EQ(logLines(), std::vector<std::string>(c.files.size(), "Without Zip file process..."));
        // Whenever the loop query has text, it stays open after the Test action and ends
        // positioned at eof.
        EXPECT_EQ(parts().qQueryLoop.active(), c.loopOpen);
        if (c.loopOpen) {
            EXPECT_TRUE(parts().qQueryLoop.eof());
        }
    }
}

// The script is split per statement. A failing statement shows one box and the rest still run. A
// DELIMITER block is kept whole. A semicolon inside a comment or a string literal does not split.
// That gives t = 1, 3, 10, 11 (from fill(10)), 100.
TEST_F(ExportRun, BeforeScriptStatementFailureIsShownAndTheScriptGoesOn) {
    sql("CREATE TABLE t (n INT)");
    define(
        {{"set_var_query_bf_pending",
          "INSERT INTO t VALUES (1);\nINSERT INTO no_such_table VALUES (2);\nINSERT INTO t VALUES (3);\n"
          "DROP PROCEDURE IF EXISTS fill;\n"
          "DELIMITER $$\n"
          "CREATE PROCEDURE fill(k INT)\nBEGIN\n  INSERT INTO t VALUES (k);\n  INSERT INTO t VALUES (k + 1);\nEND$$\n"
          "DELIMITER ;\n"
          "CALL fill(10);\n"
          "-- a comment; with a semicolon\n"
          "INSERT INTO t SELECT 100 FROM DUAL WHERE ';' = ';'"},
         {"QueryPending", "SELECT GROUP_CONCAT(n ORDER BY n) AS ns, 'b.txt' AS fname FROM t"}});
    settings();
    clickTest();
    // Exactly one box: the server's message with a closing period, under the caption
    // "Norvaexporttools".
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
    EXPECT_EQ(dialogs.boxes()[0].caption, "Norvaexporttools");
    EXPECT_EQ(dialogs.boxes()[0].text, "Table '" + db + ".no_such_table' doesn't exist.");
    EXPECT_EQ(outFile("b.txt"), crlf({"ns", "1,3,10,11,100"}));
    EXPECT_EQ(logLines(), std::vector<std::string>{"Without Zip file process..."});
}

TEST_F(ExportRun, BeforeScriptWithoutServerShowsErrorAndAbandonsTheExportSilently) {
    define({{"set_var_query_bf_pending", "INSERT INTO trail (what) VALUES ('before')"},
            {"QueryExecAfter", "INSERT INTO trail (what) VALUES ('after')"}});
    settings();
    // Dropping the session and pointing the runner at a closed port makes the reconnect before the
    // before-script fail.
    parts().Mysql.disconnect();
    const int port = parts().Mysql.port;
    parts().Mysql.port = closedPort();
    clickTest();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
    // Unlike a statement failure, the connection failure uses the caption "Error" and the text
    // prefix "Error : ".
    EXPECT_EQ(dialogs.boxes()[0].caption, "Error");
    EXPECT_EQ(dialogs.boxes()[0].text.rfind("Error : Can't connect to server on '127.0.0.1'", 0), 0u)
        << dialogs.boxes()[0].text;
    // The export stops before the pending query, so no file, no log line and no closing statement
    // follow.
    EXPECT_FALSE(parts().qPending.active());
    EXPECT_EQ(outFiles(), std::vector<std::string>{});
    EXPECT_EQ(logLines(), std::vector<std::string>{});
    // The runner's port is put back before the remaining checks.
    parts().Mysql.port = port;
    EXPECT_EQ(trail(), std::vector<std::string>{});
}

// Three loop rows, but the server is lost after the first file. The closing statement then fails
// in a guarded step ("Failed upload..") and rows 2 and 3 are never run.
TEST_F(ExportRun, ServerLostInALoopSkipsTheRemainingRows) {
    define({{"QueryLoop", "SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3"},
            {"set_var_query_bf_pending", "SET @run = IFNULL(@run, 0) + 1"},
            {"QueryPending", "SELECT CONCAT('loop', @run, '.txt') AS fname"}});
    settings();
    runner();
    // The server goes away once the first row's file is written.
    view.onLog = [this](const std::string& line) {
        // Only the first file's log line triggers the drop; other log lines pass through.
        if (line != "Without Zip file process...") return;
        parts().Mysql.disconnect();
        parts().Mysql.port = closedPort();
    };
    clickTest();
    EXPECT_EQ(outFiles(), std::vector<std::string>{"loop1.txt"});
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Without Zip file process...", "Failed upload.."}));
    ASSERT_EQ(dialogs.texts().size(), 1u);
    // The lost server yields a single box starting "Error : ", not one per remaining row.
    EXPECT_EQ(dialogs.texts()[0].rfind("Error : ", 0), 0u);
}

// The server ends the runner's session (KILL from another session). An export that
// was running then fails (an error box, or "Failed upload.." in a guarded step); the
// next export connects again before its first statement and is delivered, its user
// variables set afresh.
TEST_F(ExportRun, SessionEndedByTheServerIsOpenedAgainByTheNextExport) {
    // When the runner's session is killed: before the click, while the before-script's
    // missing-table box is up, or on the file's log line ahead of the closing statement.
    enum class When { BeforeTheExport, InTheBeforeScript, BeforeTheClosingStatement };
    using Lines = std::vector<std::string>;
    struct Case {
        const char* what;
        When when;
        std::string script;
        Lines firstBoxes;  // the start of each box text of the export that met the end
        Lines firstLog, firstTrail;
        Lines secondBoxes, secondTrail;  // of the next export
        std::string secondFile;
    };
    // Counts exports on one session: 1 on a fresh session, 2 on the next export if the session
    // lives on.
    const std::string counting = "SET @run = IFNULL(@run, 0) + 1";
    const std::string missing = "Table '";  // the missing table's box
    const std::string wz = "Without Zip file process...";
    // "idle, with before-script": the kill comes before the first export, which reconnects with
    // @run = 1 (run1.txt, "after 1"). The second export reuses that session, so @run = 2 gives
    // run2.txt and "after 2". Without the script, IFNULL keeps 1 both times.
    const Case cases[] = {
        {"idle, no before-script",
         When::BeforeTheExport,
         "",
         {},
         {wz},
         {"after 1"},
         {},
         {"after 1", "after 1"},
         "run1.txt"},
        {"idle, with before-script",
         When::BeforeTheExport,
         counting,
         {},
         {wz},
         {"after 1"},
         {},
         {"after 1", "after 2"},
         "run2.txt"},
        // The statement after the one that found the session gone does not run.
        {"during the before-script",
         When::InTheBeforeScript,
         counting + ";\nINSERT INTO no_such_table VALUES (1);\nINSERT INTO trail (what) VALUES ('script went on')",
         {missing, "Error : "},
         {},
         {},
         {missing},
         {"script went on", "after 1"},
         "run1.txt"},
        // On the old session @run would count on to 2.
        {"after the file, before the closing statement",
         When::BeforeTheClosingStatement,
         counting,
         {},
         {wz, "Failed upload.."},
         {},
         {},
         {"after 1"},
         "run1.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshCase();
        define({{"set_var_query_bf_pending", c.script},
                {"QueryPending", "SELECT CONCAT('run', IFNULL(@run, 1), '.txt') AS fname, @run AS run"},
                {"QueryExecAfter", "INSERT INTO trail (what) VALUES (CONCAT('after ', IFNULL(@run, 1)))"}});
        settings();
        runner();
        // Every session on the test database but the test's own, waiting until the
        // server has let them go.
        const auto killRunnerSession = [this] {
            // Matches every session on this test's database except the connection running this
            // query, which is the test's own.
            const std::string others =
                "FROM information_schema.PROCESSLIST WHERE DB = '" + db + "' AND ID <> CONNECTION_ID()";
            for (const auto& id : rows("SELECT ID " + others)) sql("KILL " + id[0]);
            // Polls at most 100 × 50 ms, about 5 s, until the server no longer lists those
            // sessions.
            for (int i = 0; i < 100 && value("SELECT COUNT(*) " + others) != "0"; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        };
        if (c.when == When::BeforeTheExport) killRunnerSession();
        // Captures c by reference. Both hooks are cleared before the next case's c replaces it.
        dialogs.onBox = [&](const Box& box) {
            if (c.when == When::InTheBeforeScript && box.text.starts_with(missing)) killRunnerSession();
        };
        view.onLog = [&](const std::string& line) {
            if (c.when == When::BeforeTheClosingStatement && line == wz) killRunnerSession();
        };

        // Only the start of each box is compared, since the server's texts go on with names and
        // details.
        const auto expectBoxes = [this](const Lines& starts) {
            const Lines boxes = dialogs.texts();
            ASSERT_EQ(boxes.size(), starts.size()) << ::testing::PrintToString(boxes);
            for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_TRUE(boxes[i].starts_with(starts[i])) << boxes[i];
        };

        clickTest();
        expectBoxes(c.firstBoxes);
        EXPECT_EQ(logLines(), c.firstLog);
        EXPECT_EQ(trail(), c.firstTrail);
        // run1.txt is present after the first export exactly when that export logged anything.
        EXPECT_EQ(exists("run1.txt"), !c.firstLog.empty());

        // Hooks, boxes, log and the first file are reset, so the second export's checks see only
        // what it did itself.
        dialogs.onBox = nullptr;
        view.onLog = nullptr;
        dialogs.clear();
        view.log.clear();
        fs::remove(out / "run1.txt");
        clickTest();
        expectBoxes(c.secondBoxes);
        // Whatever happened before, the next export is delivered normally, with one log line.
        EXPECT_EQ(logLines(), Lines{wz});
        EXPECT_EQ(trail(), c.secondTrail);
        EXPECT_EQ(outFiles(), Lines{c.secondFile});
    }
}

// Rows beyond the memory left: the box names the query and how many of its rows were
// read; no file is written and nothing is marked. The session goes on in step, its user
// variables kept, and the same definition over fewer rows is delivered.
TEST_F(ExportRun, RowsBeyondMemoryNameTheQueryAndNothingIsDelivered) {
    // About 300 MB of rows as the server streams them, or as few as `size` says.
    const std::string manyRows =
        "SELECT seq, REPEAT('x', 1000) AS pad FROM seq_1_to_300000 WHERE seq <= (SELECT n FROM size)";
    // Two definitions, one per case: the rows are either in the pending query, with a trailing
    // statement, or in the loop query.
    struct Case {
        const char* query;
        std::string loop, pending;
        const char* file;
    };
    const Case cases[] = {
        // A statement after the rows, which the session must still read.
        {"the pending query", "", "SELECT *, 'pending.txt' AS fname FROM (" + manyRows + ") AS r; DO 0", "pending.txt"},
        {"the loop query", manyRows, "SELECT 'loop.txt' AS fname", "loop.txt"},
    };
    // size limits manyRows. 300000 rows of about 1000 bytes each is about 300 MB, which is far
    // over the limit set below.
    sql("CREATE TABLE size (n INT)");
    sql("INSERT INTO size VALUES (300000)");
    for (const auto& c : cases)
        define({{"QueryLoop", c.loop},
                {"QueryPending", c.pending},
                {"QueryExecAfter", "INSERT INTO trail (what) VALUES (IFNULL(@session, 'on a new session'))"}});
    settings();
    ExportRunner& r = runner();
    RunnerParts p(r);
    // Set on the runner's session. If a later closing statement inserts 'delivered' rather than
    // 'on a new session', that session was kept across the failure.
    p.Mysql.execute("SET @session = 'delivered'");
    // Starts at the first definition; the end of each case steps to the next, in define order.
    p.TQuery.first();
    // Group 1 is the query's name; group 2 is how many of its rows were read before memory ran
    // out.
    const std::regex box(R"(Not enough memory for the rows of (.+) \((\d+) rows read\))");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        {
            // 128u << 20 = 134,217,728 bytes (128 MiB). The limit holds only for this click and is
            // gone before the retry below.
            const MemoryLimit limit(128u << 20);
            clickTest();
        }
        ASSERT_EQ(dialogs.texts().size(), 1u);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(dialogs.texts()[0], m, box)) << dialogs.texts()[0];
        EXPECT_EQ(m[1], c.query);
        // Some rows, but not all 300000, were read before the failure.
        EXPECT_GT(std::stol(m[2]), 0);
        EXPECT_LT(std::stol(m[2]), 300000);
        EXPECT_EQ(outFiles(), std::vector<std::string>{});
        // The closing statement did not run, so nothing was marked.
        EXPECT_EQ(trail(), std::vector<std::string>{});

        dialogs.clear();
        // One row now fits, so the same definition is delivered on the same session.
        sql("UPDATE size SET n = 1");
        clickTest();
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
        EXPECT_EQ(outFiles(), std::vector<std::string>{c.file});
        EXPECT_EQ(trail(), std::vector<std::string>{"delivered"});

        // Restores the file, the trail and the size for the next definition's case.
        fs::remove(out / c.file);
        sql("DELETE FROM trail");
        sql("UPDATE size SET n = 300000");
        p.TQuery.next();
    }
}

TEST_F(ExportRun, HandOverByEngineMethodAndHeaderDetail) {
    struct Case {
        const char* what;
        SqlValue engine, method, headerAndDetail;
        bool singleFile;
        bool reportEngine;
    };
    // Only engine "RAW" exactly, method "Single" exactly and HeaderAndDetail "0" or "0.0" write
    // the single file. A lower-case, empty or NULL engine goes to the report engine. Every other
    // mix writes no such file.
    const Case cases[] = {
        {"RAW Single 0", "RAW", "Single", "0", true, false},
        {"RAW Single 0.0", "RAW", "Single", "0.0", true, false},
        {"raw lower case", "raw", "Single", "0", false, true},
        {"empty engine", "", "Single", "0", false, true},
        {"NULL engine", SqlValue(), "Single", "0", false, true},
        {"RAW Single NULL", "RAW", "Single", SqlValue(), false, false},
        {"RAW Single 1", "RAW", "Single", "1", false, false},
        {"RAW single lower case", "RAW", "single", "0", false, false},
        {"RAW Multiple", "RAW", "Multiple", "0", false, false},
        {"RAW NULL method", "RAW", SqlValue(), "0", false, false},
    };
    // n numbers the definitions case1.txt, case2.txt, …; it is reset below so the loop expects the
    // same names in the same order.
    int n = 0;
    for (const auto& c : cases)
        define({{"ExtractEngine", c.engine},
                {"ExtractionMethod", c.method},
                {"HeaderAndDetail", c.headerAndDetail},
                {"QueryPending", "SELECT 'P' AS marker, 'case" + std::to_string(++n) + ".txt' AS fname"},
                {"QueryExecAfter", "INSERT INTO trail (what) VALUES ('case" + std::to_string(n) + "')"}});
    settings();
    parts().TQuery.first();
    n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "case" + std::to_string(++n) + ".txt";
        dialogs.clear();
        clickTest();
        // Only the single-file layout writes the pending rows themselves.
        EXPECT_EQ(exists(name) && outFile(name) == crlf({"marker", "P"}), c.singleFile);
        if (c.singleFile) {
            EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
        }
        if (c.reportEngine) {
            // The report engine looks for the definition's template first.
            ASSERT_FALSE(dialogs.texts().empty());
            EXPECT_EQ(dialogs.texts()[0].rfind("Report format does not exist.", 0), 0u) << dialogs.texts()[0];
        }
        // The pending query ran before the hand-over in every case.
        EXPECT_EQ(parts().qPending.fieldByName("fname").asString(), name);
        parts().TQuery.next();
    }
}

// Each value goes into a VARBINARY column and must come back through SetVar byte for byte. Quotes,
// backslashes, NUL and non-UTF-8 bytes may not alter the value or run as SQL.
TEST_F(ExportRun, SetVarStoresEveryValueVerbatimAsText) {
    sql("CREATE TABLE victims (n INT)");
    sql("CREATE TABLE src (k INT, v VARBINARY(100), d DECIMAL(8,2), dt DATETIME)");
    const std::vector<std::string> values = {
        "O'Brien\\",
        "a'b\"c`d",
        "'; DROP TABLE victims; --",
        "\\'; DROP TABLE victims; -- ",
        std::string("nul\0inside", 10),
        std::string("\0", 1),
        "\\0\\n\\Z\x1A\r\n",
        "caf\xE9 \x80 \x81\x8D\xFF",
        "",
        "   ",
    };
    // Each byte becomes two hex digits, e.g. 'O' (0x4F): 0x4F >> 4 = 4 → '4', 0x4F & 15 = 15 →
    // 'F'. The value therefore reaches the server as an X'…' literal, unchanged.
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string hex;
        for (unsigned char ch : values[i]) {
            const char* digits = "0123456789ABCDEF";
            hex += digits[ch >> 4];
            hex += digits[ch & 15];
        }
        // An empty value has no hex digits, so it is inserted as '' instead.
        sql("INSERT INTO src VALUES (" + std::to_string(i) + ", " + (hex.empty() ? "''" : "X'" + hex + "'") +
            ", 12.50, '2026-12-16 00:00:00')");
    }
    // SetVar2 names "D" while the column is d. The check reads it back as @D.
    define({{"SetVar1", "v"}, {"SetVar2", "D"}, {"SetVar3", "dt"}, {"QueryPending", "SELECT * FROM src ORDER BY k"}});
    settings();
    ExportRunner& r = runner();
    RunnerParts p(r);
    // The pending query is opened directly, without the Test action, so SetVar can be driven row
    // by row.
    p.qPending.setSQL("SELECT * FROM src ORDER BY k");
    p.qPending.open();
    MysqlQuery check(p.Mysql, "check");
    // HEX(@v) lets the check compare the stored bytes, including NUL, as plain text.
    check.setSQL("SELECT HEX(@v) AS h, @D AS d, @dt AS dt");
    // Row k = i of src matches values[i]; qPending advances with i.
    for (std::size_t i = 0; i < values.size(); ++i, p.qPending.next()) {
        SCOPED_TRACE(i);
        r.SetVar("SetVar1");
        r.SetVar("SetVar2");
        r.SetVar("SetVar3");
        // Reopened each time so the check reads the variables as they are after this row's SetVar
        // calls.
        check.close();
        check.open();
        std::string expected;
        for (unsigned char ch : values[i]) {
            const char* digits = "0123456789ABCDEF";
            expected += digits[ch >> 4];
            expected += digits[ch & 15];
        }
        EXPECT_EQ(check.fieldByName("h").asString(), expected);
        // 12.50 comes back as "12.5", and the DATETIME as "12/16/26", in the C locale that is
        // active here.
        EXPECT_EQ(check.fieldByName("d").asString(), "12.5");
        EXPECT_EQ(check.fieldByName("dt").asString(), "12/16/26");
    }
    // The victims table is still there, so none of the values ran as a statement.
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() "
                    "AND table_name = 'victims'"),
              "1");

    // A before-script may turn backslash escapes off for the session: the values still stay whole.
    p.Mysql.execute("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    p.qPending.first();
    // The first four values hold the quotes and backslashes that depend on escaping.
    for (int i = 0; i < 4; ++i, p.qPending.next()) {
        SCOPED_TRACE(i);
        r.SetVar("SetVar1");
        check.close();
        check.open();
        std::string expected;
        for (unsigned char ch : values[static_cast<std::size_t>(i)]) {
            const char* digits = "0123456789ABCDEF";
            expected += digits[ch >> 4];
            expected += digits[ch & 15];
        }
        EXPECT_EQ(check.fieldByName("h").asString(), expected);
    }
    // Turns the mode off again so the locale checks below run under the usual mode.
    p.Mysql.execute("SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')");

    // The value text follows the regional settings.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    p.qPending.first();
    r.SetVar("SetVar2");
    r.SetVar("SetVar3");
    std::setlocale(LC_ALL, "C");
    check.close();
    check.open();
    EXPECT_EQ(check.fieldByName("d").asString(), "12,5");
    EXPECT_EQ(check.fieldByName("dt").asString(), "16.12.2026");
}

// Each definition's SetVar1 is lower-case and the pending column is its upper-case form, and the
// letters lie outside ASCII. SetVar must still find the column.
TEST_F(ExportRun, SetVarFindsItsColumnWithTheCaseOfEveryLetterIgnored) {
    struct Case {
        const char* setVar;  // SetVar1: the variable, and the column looked up
        const char* column;  // the pending query's column
    };
    const Case cases[] = {
        {"pr\u00fcfnr", "PR\u00dcFNR"},  // u umlaut
        {"\u0153uvre", "\u0152UVRE"},    // oe ligature, Windows-1252 0x9C and 0x8C
        {"\u0161um", "\u0160UM"},        // s caron, 0x9A and 0x8A
        {"\u00ff", "\u0178"},            // y diaeresis, 0xFF and 0x9F
    };
    settings();
    for (const auto& c : cases) define({{"SetVar1", c.setVar}});
    ExportRunner& r = runner();
    RunnerParts p(r);
    p.TQuery.first();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setVar);
        const std::string value = "value " + std::to_string(++n);
        p.qPending.close();
        // The other column k comes first, so the lookup has to pick the named column, not just the
        // first one.
        p.qPending.setSQL("SELECT 'other' AS k, '" + value + "' AS `" + c.column + "`");
        p.qPending.open();
        EXPECT_NO_THROW(r.SetVar("SetVar1"));
        // The session's user variables: one more, holding the column's value.
        MysqlQuery check(p.Mysql, "check");
        // "value n" is unique per case, so a count of 1 shows exactly one variable got this case's
        // value.
        check.setSQL("SELECT COUNT(*) AS n FROM information_schema.USER_VARIABLES WHERE VARIABLE_VALUE = '" + value +
                     "'");
        check.open();
        EXPECT_EQ(check.fieldByName("n").asString(), "1");
        p.TQuery.next();
    }
}

// An empty SetVar name is ignored. A missing column and a NULL value each throw with the query's
// name, and neither changes the variable.
TEST_F(ExportRun, SetVarWithoutNameDoesNothingAndNullOrMissingColumnIsAnError) {
    define({{"SetVar1", ""}, {"SetVar2", "missing"}, {"SetVar3", "v"}});
    settings();
    ExportRunner& r = runner();
    RunnerParts p(r);
    p.Mysql.execute("SET @v = 'before'");
    p.qPending.setSQL("SELECT NULL AS v");
    p.qPending.open();
    // A marker: SetVar with an empty name must leave qGeneral's statement as it is.
    p.qGeneral.setSQL("untouched");
    r.SetVar("SetVar1");
    EXPECT_EQ(p.qGeneral.sql(), "untouched");
    try {
        r.SetVar("SetVar2");
        ADD_FAILURE() << "missing column accepted";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "qPending: Field 'missing' not found");
    }
    try {
        r.SetVar("SetVar3");
        ADD_FAILURE() << "NULL accepted";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "qPending: field 'v' is NULL and has no text");
    }
    MysqlQuery check(p.Mysql, "check");
    check.setSQL("SELECT @v AS v");
    check.open();
    // @v still holds 'before', so the failed calls set nothing.
    EXPECT_EQ(check.fieldByName("v").asString(), "before");
}

// Closing statements with several statements, including SELECTs whose results must be read, run in
// full. The session is then still usable.
TEST_F(ExportRun, ClosingStatementRunsEveryStatementAndDrainsEveryResult) {
    sql("CREATE TABLE marks (n INT)");
    sql("INSERT INTO marks VALUES (1), (2)");
    define({{"QueryPending", "SELECT 'c1.txt' AS fname"},
            {"QueryExecAfter", "UPDATE marks SET n = n * 10; INSERT INTO trail (what) VALUES ('closed')"}});
    define({{"QueryPending", "SELECT 'c2.txt' AS fname"},
            {"QueryExecAfter", "SELECT 1; SELECT * FROM marks; INSERT INTO trail (what) VALUES ('after selects')"}});
    settings();
    view.autoBox = true;
    autoTick();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
    // Both rows were multiplied by ten, once, by the first definition's UPDATE.
    EXPECT_EQ(rows("SELECT n FROM marks ORDER BY n"), (std::vector<std::vector<std::string>>{{"10"}, {"20"}}));
    EXPECT_EQ(trail(), (std::vector<std::string>{"closed", "after selects"}));
    // The session is ready for the next statement.
    EXPECT_NO_THROW(runner().FinalQueryExec());
    EXPECT_EQ(trail().size(), 3u);
}

TEST_F(ExportRun, AutoRunWalksAllDefinitionsAndClosesTheWindow) {
    define({{"QueryPending", "SELECT 'a1.txt' AS fname"}});
    define({{"QueryPending", "SELECT 'a2.txt' AS fname"}});
    settings();
    // Unticked: nothing runs and the window stays open.
    autoTick();
    EXPECT_EQ(view.clicks, 0);
    EXPECT_EQ(view.closes, 0);
    EXPECT_EQ(outFiles(), std::vector<std::string>{});

    view.autoBox = true;
    autoTick();
    // One click per definition, then one close.
    EXPECT_EQ(view.clicks, 2);
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(outFiles(), (std::vector<std::string>{"a1.txt", "a2.txt"}));
}

TEST_F(ExportRun, AutoRunOverNoDefinitionsClosesAtOnce) {
    settings();
    view.autoBox = true;
    autoTick();
    // With no definitions there are no clicks, but the window still closes.
    EXPECT_EQ(view.clicks, 0);
    EXPECT_EQ(view.closes, 1);
}

// The second definition's pending query fails. The auto run stops there with the window open, and
// the third definition never runs.
TEST_F(ExportRun, AutoRunStopsAtTheFirstFailureWithTheWindowOpen) {
    define({{"QueryPending", "SELECT 'first.txt' AS fname"},
            {"QueryExecAfter", "INSERT INTO trail (what) VALUES ('first')"}});
    define({{"QueryPending", "SELECT 'second.txt' AS fname FROM no_such_table"},
            {"QueryExecAfter", "INSERT INTO trail (what) VALUES ('second')"}});
    define({{"QueryPending", "SELECT 'third.txt' AS fname"},
            {"QueryExecAfter", "INSERT INTO trail (what) VALUES ('third')"}});
    settings();
    view.autoBox = true;
    autoTick();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Table '" + db + ".no_such_table' doesn't exist."});
    // Two clicks: the first succeeded and the second failed.
    EXPECT_EQ(view.clicks, 2);
    EXPECT_EQ(view.closes, 0);
    EXPECT_EQ(outFiles(), std::vector<std::string>{"first.txt"});
    EXPECT_EQ(trail(), std::vector<std::string>{"first"});
}

// A wrong FTP password fails both uploads. There is no box, no closing statement runs, the local
// files stay, and the window still closes.
TEST_F(ExportRun, AutoRunGoesOnAfterAFailedUploadAndCloses) {
    define({{"QueryPending", "SELECT 'up1.txt' AS fname"},
            {"FieldName4ZipFileName", "fname"},
            {"QueryExecAfter", "INSERT INTO trail (what) VALUES ('first')"}});
    define({{"QueryPending", "SELECT 'up2.txt' AS fname"},
            {"QueryExecAfter", "INSERT INTO trail (what) VALUES ('second')"}});
    SqlRow ftp = ftpSettings("wrong password");
    settings(ftp);
    view.autoBox = true;
    autoTick();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(logged("Failed upload.."), 2);
    EXPECT_EQ(outFiles(), (std::vector<std::string>{"up1.txt", "up2.txt"}));
    EXPECT_EQ(trail(), std::vector<std::string>{});
}

// An FTP server that fails or stops during the store, or keeps only part of the file,
// never holds up the auto run: that definition logs "Failed upload..", loses its
// archive and skips its closing statement, and the next definition is delivered by a
// working account.
TEST_F(ExportRun, AutoRunGoesOnAfterAStoreThatFailsOrStalls) {
    struct Case {
        const char* what;
        const char* userKey;
        const char* reason;  // the start of the log line just before "Failed upload..", if any
    };
    const Case cases[] = {
        {"server stops reading the data", "STALL_USER", nullptr},
        {"552 after the data", "FULL_USER", nullptr},
        {"control connection closed before 226", "DROP_USER", nullptr},
        {"server keeps part of the file", "SHORT_USER", "The server keeps 1000 of the "},
    };
    // Each case logs in with a fixture FTP account that misbehaves in its own way during the
    // store.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshCase();
        // freshCase does not reset the view, so the close count from the previous case is cleared
        // here.
        view.closes = 0;
        const std::string first = unique("stalled"), second = unique("delivered");
        // Hex digits deflate to about half: the archive still outgrows both ends' socket buffers.
        define({{"QueryPending",
                 "WITH RECURSIVE n (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
                 "SELECT SHA2(i, 256) AS h, MD5(i) AS m, '" +
                     first + ".txt' AS fname, '" + first + "' AS zname FROM n"},
                {"FieldName4ZipFileName", "zname"},
                {"QueryExecAfter", "INSERT INTO trail (what) VALUES ('first')"}});
        define({{"QueryPending", "SELECT '" + second + ".txt' AS fname"},
                {"QueryExecAfter", "INSERT INTO trail (what) VALUES ('second')"}});
        SqlRow ftp = ftpSettings();
        for (auto& [column, value] : ftp)
            if (column == "ftp_username") value = fixtureValue("ftp", c.userKey);
        settings(ftp);
        // Two-second limits make a stalled store fail quickly.
        parts().IdFTP.IdFTP.setTimeLimitsForTest(std::chrono::seconds(2), std::chrono::seconds(2));
        // The second definition logs in with the fixture's working account.
        view.onLog = [this](const std::string& line) {
            if (line != "Failed upload..") return;
            parts().TParameter.edit();
            parts().TParameter.fieldByName("ftp_username").setString(fixtureValue("ftp", "USER"));
        };
        view.autoBox = true;
        autoTick();
        view.onLog = nullptr;
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
        EXPECT_EQ(view.closes, 1);
        EXPECT_EQ(logged("Failed upload.."), 1);
        if (c.reason) {
            // In the part-file case, the log line just before "Failed upload.." must give the
            // reason.
            const auto failed = std::find(view.log.begin(), view.log.end(), "Failed upload..");
            ASSERT_NE(failed, view.log.begin());
            EXPECT_TRUE(std::prev(failed)->starts_with(c.reason)) << *std::prev(failed);
        }
        // The failed definition's archive is removed from the extract folder.
        EXPECT_FALSE(exists(first + ".zip"));
        EXPECT_EQ(trail(), std::vector<std::string>{"second"});
        remember(ftpRemote(first + ".zip"));
        remember(ftpRemote(second + ".txt"));
        // The delivered file on the server matches the local copy byte for byte.
        EXPECT_EQ(readFile(ftpRemote(second + ".txt")), outFile(second + ".txt"));
    }
}

}  // namespace
}  // namespace norva::test
