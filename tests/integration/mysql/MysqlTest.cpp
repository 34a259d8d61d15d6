// The MySQL layer against a real MariaDB server (fixture "mariadb").
#include <gtest/gtest.h>

#include <mysql.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "MysqlTypeTable.h"
#include "TestSupport.h"
#include "platform/mysql/MysqlConnection.h"
#include "platform/mysql/MysqlQuery.h"
#include "platform/mysql/MysqlScript.h"

namespace norva {
namespace {

using test::closedPort;
using test::fixtureInt;
using test::fixtureValue;

// Fills in server, port, user, password and database from the mariadb fixture without connecting.
// SetUp, TearDown and every extra connection use it, so they all reach the same server.
void configure(MysqlConnection& c) {
    c.server = fixtureValue("mariadb", "HOST");
    c.port = fixtureInt("mariadb", "PORT");
    c.username = fixtureValue("mariadb", "USER");
    c.password = fixtureValue("mariadb", "PASSWORD");
    c.database = fixtureValue("mariadb", "DATABASE");
}

// Each test works in a database of its own, so that tests may run side by side.
class MysqlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test starts in the C locale, because value text depends on the locale (see the
        // German type test).
        std::setlocale(LC_ALL, "C");
        configure(conn);
        conn.connect();
        static std::atomic<int> counter{0};
        // The process id and a process-wide counter make the name unique across parallel test
        // processes and across the tests within one process.
        db = "norva_t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        conn.execute("CREATE DATABASE " + db + " CHARACTER SET latin1");
        conn.execute("USE " + db);
        // Recorded so that a later connect() on conn returns to this database, which the
        // session-ended test checks with DATABASE().
        conn.database = db;
    }
    void TearDown() override {
        // Puts back the locale the German test may have changed. The database is dropped over a
        // new connection because the test may have disconnected or killed conn.
        std::setlocale(LC_ALL, "C");
        MysqlConnection admin;
        configure(admin);
        admin.connect();
        admin.execute("DROP DATABASE IF EXISTS " + db);
    }

    // The text of every column of the current row, joined by "|".
    static std::string rowText(const MysqlQuery& q) {
        std::string out;
        for (int i = 0; i < q.fieldCount(); ++i) {
            if (i) out += '|';
            // appendValueText appends to out, so the columns accumulate. A NULL adds nothing and
            // gives an empty field, as in the large-result test's expected rows.
            q.appendValueText(i, out);
        }
        return out;
    }

    std::string scalar(const std::string& sql) {
        // Opens a fresh query on conn and returns the first column of its first row as text.
        MysqlQuery q(conn);
        q.setSQL(sql);
        q.open();
        std::string out;
        q.appendValueText(0, out);
        return out;
    }

    MysqlConnection conn;
    std::string db;
};

TEST_F(MysqlTest, ConnectsWithTheSessionSettings) {
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(scalar("SELECT @@character_set_client"), "latin1");
    EXPECT_EQ(scalar("SELECT @@character_set_results"), "latin1");
    EXPECT_EQ(scalar("SELECT DATABASE()"), db);
    conn.disconnect();
    EXPECT_FALSE(conn.connected());
    conn.disconnect();  // no effect when not connected
    EXPECT_FALSE(conn.connected());
}

// The program's own keepalive, as the system holds it for the session's socket: a
// server that vanished without a word is given up within two minutes.
TEST_F(MysqlTest, SessionSocketGivesUpOnASilentServerWithinTwoMinutes) {
    const my_socket fd = mysql_get_socket(conn.handle());
    int on = 0, idle = 0, interval = 0, probes = 0;
    unsigned userTimeoutMs = 0;
    // size starts at sizeof(int) for the four int options and is reset for the unsigned
    // TCP_USER_TIMEOUT.
    socklen_t size = sizeof on;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &size), 0);
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size), 0);
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &size), 0);
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, &size), 0);
    size = sizeof userTimeoutMs;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, &size), 0);
    EXPECT_EQ(on, 1);
    // Silent while idle: found by probes, the first after a quiet minute at most.
    EXPECT_GT(idle, 0);
    EXPECT_LE(idle, 60);
    // Idle time plus every probe interval must fit in 120 seconds: for example, 60 + 10 × 6 = 120
    // passes and 60 + 15 × 5 = 135 fails.
    EXPECT_LE(idle + interval * probes, 120);
    // Silent while sent bytes wait for acknowledgement.
    EXPECT_GT(userTimeoutMs, 0u);
    // TCP_USER_TIMEOUT is in milliseconds, so 120000 is the same two-minute bound.
    EXPECT_LE(userTimeoutMs, 120000u);
}

// No real port is -1, so it can mark "keep the configured port" without clashing with closedPort()
// or the other ports in the cases.
constexpr int kServerPort = -1;

struct RefusalCase {
    const char* name;
    bool wrongPassword;
    int port;  // kServerPort: the server's
    bool unknownDatabase;
    std::string expected;  // part of the client's or server's message
};

TEST_F(MysqlTest, RefusedConnectionsRaiseTheClientMessageWithoutThePassword) {
    const test::SilentListener mute(test::SilentListener::Mode::AcceptsSilently);
    const int server = fixtureInt("mariadb", "PORT");
    const RefusalCase cases[] = {
        {"wrong password", true, kServerPort, false, "Access denied"},
        {"port closed", false, closedPort(), false, "Can't connect"},
        {"unknown database", false, kServerPort, true, "Unknown database"},
        // Within the connect limit, not the system's minutes.
        {"server accepts and never answers", false, mute.port(), false, "Lost connection"},
        // Cut to 16 bits this would be the server's own port.
        {"port above 65535", false, server + 65536, false, "Port " + std::to_string(server + 65536)},
        // The client library would take 0 for its default port.
        {"port 0", false, 0, false, "Port 0 is not a valid port number"},
    };
    // The default limit is 15 seconds. Each case lowers it to one, so the silent-listener case
    // ends in about a second.
    EXPECT_EQ(MysqlConnection().connectTimeoutSeconds(), 15u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MysqlConnection other;
        configure(other);
        other.setConnectTimeoutForTest(1);
        // The prefix keeps the real password inside the wrong one, so the two checks below catch a
        // leak of either.
        if (c.wrongPassword) other.password = "Wr0ng-Secret-" + other.password;
        // Out-of-range ports are set as they stand; the cases expect a message naming the port
        // rather than a connection to a cut or default port.
        if (c.port != kServerPort) other.port = c.port;
        if (c.unknownDatabase) other.database = "no_such_db_here";
        try {
            other.connect();
            FAIL() << "connected";
        } catch (const MysqlError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
            EXPECT_EQ(message.find(other.password), std::string::npos) << message;
            EXPECT_EQ(message.find(fixtureValue("mariadb", "PASSWORD")), std::string::npos) << message;
        }
        // A failed connect leaves the connection closed in every case.
        EXPECT_FALSE(other.connected());
    }
}

TEST_F(MysqlTest, Latin1BytesRoundTripExactly) {
    conn.execute("CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(200) CHARACTER SET latin1, b BLOB)");
    std::string high;
    // Every byte from 0x80 to 0xFF appears once, 128 bytes in all, stored in both a latin1 text
    // column and a BLOB.
    for (int c = 0x80; c <= 0xFF; ++c) high.push_back(static_cast<char>(c));
    const std::string literal = "'" + conn.escapeString(high) + "'";
    // The literal holds raw bytes rather than UTF-8, so it goes through executeRaw; execute
    // recodes UTF-8 SQL, as the next test shows.
    conn.executeRaw("INSERT INTO t VALUES (1, " + literal + ", " + literal + ")");

    MysqlQuery q(conn);
    q.setSQL("SELECT v, b, HEX(v) FROM t");
    q.open();
    std::string v, b, hex;
    q.appendValueText(0, v);
    q.appendValueText(1, b);
    q.appendValueText(2, hex);
    // appendValueText gives the stored bytes unchanged, for the text column and the BLOB alike.
    EXPECT_EQ(v, high);
    EXPECT_EQ(b, high);
    std::string expectedHex;
    for (int c = 0x80; c <= 0xFF; ++c) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", c);
        expectedHex += buf;
    }
    // The server's own hex confirms the stored bytes: 0x80 appears as "80" and the string runs on
    // to "FF", 256 characters in all.
    EXPECT_EQ(hex, expectedHex);
    // The API text is UTF-8: the euro sign and the e acute of Windows-1252.
    const std::string utf8 = q.field(0).asString();
    EXPECT_EQ(utf8.substr(0, 3), "\xE2\x82\xAC");
    EXPECT_NE(utf8.find("\xC3\xA9"), std::string::npos);
}

TEST_F(MysqlTest, Utf8SqlIsSentInWindows1252) {
    conn.execute("CREATE TABLE t (v VARCHAR(20) CHARACTER SET latin1)");
    // e acute, euro sign, a Cyrillic letter (not in the code page).
    conn.execute("INSERT INTO t VALUES ('\xC3\xA9\xE2\x82\xAC\xD0\x96')");
    // The three characters become three bytes on the server; the one the code page lacks still
    // takes one byte rather than failing or vanishing.
    EXPECT_EQ(scalar("SELECT HEX(v) FROM t"), "E9803F");
}

TEST_F(MysqlTest, EscapedStringsStayOneValue) {
    // Each value must come back as one unchanged value: a quote, a backslash, a double quote, a
    // newline, an embedded NUL (kept by the explicit length 8), and statement-like text.
    const std::vector<std::string> values = {"O'Brien\\", "a\"b", "line\nbreak", std::string("nul\0byte", 8),
                                             "'; DROP TABLE x; --"};
    for (const auto& v : values) {
        conn.executeRaw("SET @v = '" + conn.escapeString(v) + "'");
        EXPECT_EQ(scalar("SELECT @v"), v);
    }
}

void checkTypeTable(MysqlConnection& conn, bool german) {
    const test::MysqlTypeTableSql table = test::mysqlTypeTableSql("types");
    // Set before the table is created and filled, so that the insert's zero dates are accepted in
    // this session.
    conn.execute("SET SESSION sql_mode = ''");  // zero dates are allowed
    // Dropped first so that the helper can rebuild the table when it runs again on the same
    // connection.
    conn.execute("DROP TABLE IF EXISTS types");
    conn.execute(table.create);
    conn.execute(table.insert);

    MysqlQuery q(conn);
    q.setSQL("SELECT * FROM types");
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    ASSERT_EQ(q.fieldCount(), static_cast<int>(std::size(test::kMysqlTypes)));
    for (int i = 0; i < q.fieldCount(); ++i) {
        const test::MysqlTypeCase& c = test::kMysqlTypes[i];
        SCOPED_TRACE(std::string(c.column) + " " + c.value);
        std::string text;
        q.appendValueText(i, text);
        // german picks the type table's day-first, decimal-comma text; otherwise the C-locale text
        // is expected.
        EXPECT_EQ(text, german ? c.de : c.c);
        EXPECT_EQ(q.field(i).dataType(), c.fieldType);
        EXPECT_EQ(q.isBoolean(i), c.fieldType == FieldType::Boolean);
        // The API form is the same text in UTF-8; bytes stay bytes.
        if (c.fieldType != FieldType::Blob) {
            EXPECT_EQ(q.field(i).asString(), text);
        }
        // A case whose C text is empty is expected to be NULL, so the table cannot describe an
        // empty non-NULL value.
        EXPECT_EQ(q.field(i).isNull(), c.c.empty());
    }
}

TEST_F(MysqlTest, ValueTextPerTypeInTheCLocale) { checkTypeTable(conn, false); }

TEST_F(MysqlTest, ValueTextPerTypeWithDecimalCommaAndDayFirstDates) {
    // setlocale returns null when the locale is missing; TearDown puts C back afterwards.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    checkTypeTable(conn, true);
}

TEST_F(MysqlTest, ColumnNamesAreThoseTheServerReports) {
    MysqlQuery q(conn);
    q.setSQL(
        "SELECT 1 AS id, 'x' AS `Gr\xC3\xB6\xC3\x9F"
        "e`, NOW() AS stamp");
    q.open();
    ASSERT_EQ(q.fieldCount(), 3);
    EXPECT_EQ(q.field(0).name(), "id");
    EXPECT_EQ(q.field(1).name(),
              "Gr\xC3\xB6\xC3\x9F"
              "e");
    // field().name() gives the name as UTF-8, while rawFieldName gives the bytes the latin1
    // session received.
    EXPECT_EQ(q.rawFieldName(1),
              "Gr\xF6\xDF"
              "e");
    // The lookup ignores case: "STAMP" finds the column named stamp at index 2.
    EXPECT_EQ(q.fieldByName("STAMP").index(), 2);
}

TEST_F(MysqlTest, UserVariablesAndTemporaryTablesCarryOverBetweenQueries) {
    conn.execute("SET @greeting = 'hello'");
    // A temporary table exists only in its own session, so reading it through a query proves that
    // the query used the same session.
    conn.execute("CREATE TEMPORARY TABLE tmp (n INT)");
    conn.execute("INSERT INTO tmp VALUES (7)");
    MysqlQuery q(conn);
    q.setSQL("SELECT @greeting, (SELECT n FROM tmp)");
    q.open();
    EXPECT_EQ(rowText(q), "hello|7");
    MysqlScript script(conn);
    script.sql = "SET @greeting = CONCAT(@greeting, ' world');";
    // The script also runs on conn's session and sees the variable set by execute.
    script.run();
    EXPECT_EQ(scalar("SELECT @greeting"), "hello world");
}

TEST_F(MysqlTest, MultiStatementExecuteRunsEveryStatement) {
    conn.execute("CREATE TABLE t (id INT PRIMARY KEY, state VARCHAR(10))");
    conn.execute("INSERT INTO t VALUES (1, 'new'), (2, 'new')");
    // The SELECT 1 in the middle returns rows, which execute must consume before the final SET can
    // run.
    conn.execute("UPDATE t SET state = 'sent' WHERE id = 1; DELETE FROM t WHERE id = 2; SELECT 1; SET @done = 1");
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(id, ':', state) FROM t"), "1:sent");
    EXPECT_EQ(scalar("SELECT @done"), "1");
}

TEST_F(MysqlTest, MultiStatementFailureRaisesTheServerMessageAndTheSessionGoesOn) {
    conn.execute("CREATE TABLE t (id INT)");
    try {
        conn.execute("INSERT INTO t VALUES (1); INSERT INTO missing_table VALUES (2); INSERT INTO t VALUES (3)");
        FAIL() << "no error";
    } catch (const MysqlError& e) {
        EXPECT_NE(std::string(e.what()).find("missing_table"), std::string::npos) << e.what();
        // code() carries the server's error number alongside the message text.
        EXPECT_EQ(e.code(), 1146u);
    }
    // The first statement ran, the third did not; the session still answers.
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(id) FROM t"), "1");
}

TEST_F(MysqlTest, QueryOpenTakesTheFirstResultAndDrainsTheRest) {
    MysqlQuery q(conn);
    // The SET yields no result set, so the first result with columns is the SELECT. The last
    // SELECT is drained, and the scalar query below on the same session relies on that.
    q.setSQL("SET @a = 5; SELECT @a * 2 AS v; SELECT 'second'");
    q.open();
    ASSERT_EQ(q.fieldCount(), 1);
    EXPECT_EQ(q.field(0).name(), "v");
    EXPECT_EQ(rowText(q), "10");
    EXPECT_EQ(scalar("SELECT 'next query'"), "next query");
}

TEST_F(MysqlTest, QueryErrorsRaiseTheServerMessage) {
    // The second argument names the query. A failed open leaves it inactive.
    MysqlQuery q(conn, "qPending");
    q.setSQL("SELECT * FROM no_such_table");
    try {
        q.open();
        FAIL() << "opened";
    } catch (const MysqlError& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos);
    }
    EXPECT_FALSE(q.active());
}

TEST_F(MysqlTest, ExactRowCountWalkAndBackToFirst) {
    conn.execute("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20))");
    // seq_1_to_1000 is MariaDB's sequence table, giving ids 1 to 1000.
    conn.execute("INSERT INTO t SELECT seq, CONCAT('row', seq) FROM seq_1_to_1000");
    MysqlQuery q(conn);
    q.setSQL("SELECT id, name FROM t ORDER BY id");
    q.open();
    EXPECT_EQ(q.recordCount(), 1000);
    int rows = 0;
    std::string last;
    // eof becomes true only when next() is called on the last row, so the loop visits all 1000
    // rows.
    for (; !q.eof(); q.next()) {
        ++rows;
        last.clear();
        q.appendValueText(1, last);
    }
    EXPECT_EQ(rows, 1000);
    EXPECT_EQ(last, "row1000");
    // Past the end the last row stays current.
    EXPECT_EQ(rowText(q), "1000|row1000");
    q.first();
    EXPECT_FALSE(q.eof());
    EXPECT_EQ(rowText(q), "1|row1");
    EXPECT_EQ(q.field(0).asInteger(), 1);
    // Record numbers start at 1: setRecNo(500) lands on id 500.
    q.setRecNo(500);
    EXPECT_EQ(rowText(q), "500|row500");
    // Any order of moves after a walk reads the row it lands on.
    const int moves[] = {501, 499, 1000, 1, 2, 750, 751, 3};
    for (const int to : moves) {
        q.setRecNo(to);
        EXPECT_EQ(rowText(q), std::to_string(to) + "|row" + std::to_string(to));
    }
    // From record 3, the last of the moves, prior() goes to record 2.
    q.prior();
    EXPECT_EQ(rowText(q), "2|row2");
    q.last();
    // next() on the last row leaves that row current.
    q.next();
    EXPECT_EQ(rowText(q), "1000|row1000");
}

TEST_F(MysqlTest, EmptyResultReadsAsNull) {
    MysqlQuery q(conn);
    q.setSQL("SELECT 1 AS a FROM DUAL WHERE 1 = 0");
    q.open();
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_TRUE(q.eof());
    std::string text;
    // With no row, the column text reads as empty and the field as NULL, rather than raising.
    q.appendValueText(0, text);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(q.field(0).isNull());
}

// Values of every size class and kind, each in a row of its own between
// neighbours, so that a misplaced length shows in the next value too.
TEST_F(MysqlTest, StreamedRowsKeepNullEmptyTextAndBytesExactly) {
    struct Case {
        const char* name;
        std::string sql;    // the value, an SQL expression
        std::string bytes;  // what the server sends for it
        bool null;
    };
    std::string high, hex;
    // hex is the 512-character hex of bytes 0 to 255, and high holds the same 256 bytes raw, NUL
    // included.
    for (int c = 0; c <= 0xFF; ++c) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", c);
        hex += buf;
        high.push_back(static_cast<char>(c));
    }
    const Case cases[] = {
        {"NULL", "NULL", "", true},
        {"empty text", "''", "", false},
        {"every byte", "UNHEX('" + hex + "')", high, false},
        {"126 bytes", "REPEAT('a', 126)", std::string(126, 'a'), false},
        {"127 bytes", "REPEAT('b', 127)", std::string(127, 'b'), false},
        {"70000 bytes", "REPEAT('c', 70000)", std::string(70000, 'c'), false},
        {"five megabytes", "REPEAT('d', 5242883)", std::string(5242883, 'd'), false},
        {"NULL after a large value", "NULL", "", true},
    };
    conn.execute("CREATE TABLE t (n INT PRIMARY KEY, v LONGBLOB NULL, tail VARCHAR(10) CHARACTER SET latin1)");
    int n = 0;
    for (const auto& c : cases)
        conn.execute("INSERT INTO t VALUES (" + std::to_string(n++) + ", " + c.sql + ", 'tail')");

    MysqlQuery q(conn);
    q.setSQL("SELECT n, v, tail FROM t ORDER BY n");
    q.open();
    ASSERT_EQ(q.recordCount(), static_cast<int>(std::size(cases)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* data = nullptr;
        unsigned long length = 0;
        // rawValue returns false for NULL, and true with data and length set otherwise.
        EXPECT_EQ(q.rawValue(1, data, length), !c.null);
        EXPECT_EQ(q.field(1).isNull(), c.null);
        std::string text;
        q.appendValueText(1, text);
        EXPECT_TRUE(text == c.bytes) << text.size() << " bytes";
        if (!c.null) {
            EXPECT_TRUE(std::string(data, length) == c.bytes);
        }
        // Rows are numbered from 1 and n from 0, so n equals recNo() - 1 on every row.
        EXPECT_EQ(q.field(0).asInteger(), q.recNo() - 1);
        std::string tail;
        q.appendValueText(2, tail);
        EXPECT_EQ(tail, "tail");
        q.next();
    }
    EXPECT_TRUE(q.eof());
}

// The server may fail after it has sent rows: the open fails with the
// server's message, no rows of the failed result stay, and the session and
// the query go on.
TEST_F(MysqlTest, ServerErrorWhileRowsStreamRaisesAndKeepsNoRows) {
    struct Case {
        const char* name;
        const char* sql;
        unsigned code;
        const char* text;
    };
    // The IF reaches the two-row subquery only at its chosen id, so in the first case 149999 rows
    // have streamed before the server fails.
    const Case cases[] = {
        {"after many rows", "SELECT id, IF(id = 150000, (SELECT 1 UNION ALL SELECT 2), id) FROM t ORDER BY id", 1242,
         "more than 1 row"},
        {"in the first row", "SELECT id, IF(id = 1, (SELECT 1 UNION ALL SELECT 2), id) FROM t ORDER BY id", 1242,
         "more than 1 row"},
        {"in a later statement", "SELECT id FROM t ORDER BY id; SELECT * FROM no_such_table", 1146, "no_such_table"},
    };
    conn.execute("CREATE TABLE t (id INT PRIMARY KEY)");
    conn.execute("INSERT INTO t SELECT seq FROM seq_1_to_200000");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MysqlQuery q(conn, "qPending");
        q.setSQL("SELECT 'earlier rows'");
        // A successful open and close on the same object first, so the checks below also show that
        // nothing of it survives the failed open.
        q.open();
        q.close();
        q.setSQL(c.sql);
        try {
            q.open();
            FAIL() << "opened with " << q.recordCount() << " rows";
        } catch (const MysqlError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
        EXPECT_FALSE(q.active());
        // fieldCount drops to 0, so no column of the failed result remains.
        EXPECT_EQ(q.fieldCount(), 0);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM t"), "200000");
        // The same query object opens again after the failure.
        q.setSQL("SELECT MAX(id) FROM t");
        q.open();
        EXPECT_EQ(rowText(q), "200000");
    }
}

TEST_F(MysqlTest, ExecuteDropsReturnedRowsAndFailsOnAnErrorAmongThem) {
    struct Case {
        const char* name;
        const char* sql;
        unsigned code;      // 0: runs through
        const char* after;  // the ids in u afterwards
    };
    // In the third case the first insert runs, the error comes at id 99999, and the last insert
    // never runs, which leaves "1" in u.
    const Case cases[] = {
        {"many rows returned", "SELECT id, REPEAT('x', 200) FROM t ORDER BY id; INSERT INTO u VALUES (1)", 0, "1"},
        {"error after many rows", "SELECT IF(id = 150000, (SELECT 1 UNION ALL SELECT 2), id) FROM t ORDER BY id", 1242,
         ""},
        {"error in a later result's rows",
         "INSERT INTO u VALUES (1); SELECT IF(id = 99999, (SELECT 1 UNION ALL SELECT 2), id) FROM t; "
         "INSERT INTO u VALUES (2)",
         1242, "1"},
    };
    conn.execute("CREATE TABLE t (id INT PRIMARY KEY)");
    conn.execute("INSERT INTO t SELECT seq FROM seq_1_to_200000");
    conn.execute("CREATE TABLE u (id INT)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        conn.execute("DELETE FROM u");
        try {
            conn.execute(c.sql);
            EXPECT_EQ(c.code, 0u) << "no error";
        } catch (const MysqlError& e) {
            EXPECT_EQ(e.code(), c.code) << e.what();
        }
        // The session is in step again.
        EXPECT_EQ(scalar("SELECT IFNULL(GROUP_CONCAT(id ORDER BY id), '') FROM u"), c.after);
    }
}

// Many rows of varying sizes, over many blocks of the store.
TEST_F(MysqlTest, LargeResultWalksForwardBackwardAndByNumber) {
    conn.execute("CREATE TABLE t (id INT PRIMARY KEY, pad TEXT CHARACTER SET latin1, note VARCHAR(20) NULL)");
    // Row id has a pad of id % 300 copies of letter 65 + id % 26, and a NULL note when id % 7 = 0.
    // For example, id 7 gives "7|HHHHHHH|", and id 27 gives 27 'B's and "n27".
    conn.execute(
        "INSERT INTO t SELECT seq, REPEAT(CHAR(65 + seq % 26), seq % 300), "
        "IF(seq % 7 = 0, NULL, CONCAT('n', seq)) FROM seq_1_to_100000");
    MysqlQuery q(conn);
    q.setSQL("SELECT id, pad, note FROM t ORDER BY id");
    q.open();
    ASSERT_EQ(q.recordCount(), 100000);
    const auto expected = [](int id) {
        return std::to_string(id) + "|" +
               std::string(static_cast<std::size_t>(id % 300), static_cast<char>(65 + id % 26)) + "|" +
               (id % 7 == 0 ? "" : "n" + std::to_string(id));
    };
    int id = 0;
    for (; !q.eof(); q.next()) {
        ++id;
        ASSERT_EQ(rowText(q), expected(id));
        ASSERT_EQ(q.field(2).isNull(), id % 7 == 0) << id;
    }
    EXPECT_EQ(id, 100000);
    // prior() runs after each check, so the loop compares ids 100000 down to 99701.
    for (int back = 0; back < 300; ++back, q.prior()) ASSERT_EQ(rowText(q), expected(100000 - back));
    const int moves[] = {1, 64, 65, 66, 50000, 49999, 99999, 2, 100000, 128};
    for (const int to : moves) {
        q.setRecNo(to);
        EXPECT_EQ(rowText(q), expected(to));
        // value() of an INT column holds a std::int64_t.
        EXPECT_EQ(std::get<std::int64_t>(q.field(0).value()), to);
    }
}

TEST_F(MysqlTest, ExecuteOnQueryRunsStatementsWithoutRows) {
    MysqlQuery general(conn, "qGeneral");
    general.setSQL("CREATE TABLE t (a INT); INSERT INTO t VALUES (4), (5)");
    // execute runs both statements and, unlike open, leaves the query without a result.
    general.execute();
    EXPECT_FALSE(general.active());
    EXPECT_EQ(scalar("SELECT SUM(a) FROM t"), "9");
}

TEST_F(MysqlTest, ScriptCreatesADelimiterDefinedProcedureAndCallsIt) {
    MysqlScript script(conn);
    std::vector<std::string> errors;
    script.onError = [&](const std::string& m) { errors.push_back(m); };
    // DELIMITER // lets the procedure body keep its own semicolons, and DELIMITER ; restores the
    // separator for the CALL and SET. fill_log(3) inserts 1, 2 and 3, so @total is 6.
    script.sql =
        "CREATE TABLE log (n INT);\n"
        "DROP PROCEDURE IF EXISTS fill_log;\n"
        "DELIMITER //\n"
        "CREATE PROCEDURE fill_log(IN upto INT)\n"
        "BEGIN\n"
        "  DECLARE i INT DEFAULT 1;\n"
        "  WHILE i <= upto DO\n"
        "    INSERT INTO log VALUES (i);\n"
        "    SET i = i + 1;\n"
        "  END WHILE;\n"
        "END //\n"
        "DELIMITER ;\n"
        "CALL fill_log(3);\n"
        "SET @total = (SELECT SUM(n) FROM log);\n";
    script.run();
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(scalar("SELECT @total"), "6");
    // A second run starts again with ";" and finds the procedure in place.
    script.sql = "CALL fill_log(1); SET @total = (SELECT COUNT(*) FROM log)";
    // log now holds 1, 2, 3 and 1, so the count is 4.
    script.run();
    EXPECT_EQ(scalar("SELECT @total"), "4");
}

TEST_F(MysqlTest, ProcedureResultsOpenAndTheSessionStaysInStep) {
    MysqlScript script(conn);
    // The procedure returns two result sets.
    script.sql = "DELIMITER $$\nCREATE PROCEDURE two_sets() BEGIN SELECT 'first' AS a; SELECT 'second' AS b; END$$\n";
    script.run();
    MysqlQuery q(conn);
    q.setSQL("CALL two_sets()");
    // open takes the first set, with column a, from the CALL.
    q.open();
    EXPECT_EQ(q.field(0).name(), "a");
    EXPECT_EQ(rowText(q), "first");
    // execute drains every set of both CALLs; the scalar afterwards shows that the session is not
    // left mid-result.
    conn.execute("CALL two_sets(); CALL two_sets()");
    EXPECT_EQ(scalar("SELECT 'in step'"), "in step");
}

TEST_F(MysqlTest, ScriptReportsAFailingStatementAndGoesOn) {
    conn.execute("CREATE TABLE t (id INT)");
    MysqlScript script(conn);
    std::vector<std::string> errors;
    script.onError = [&](const std::string& m) { errors.push_back(m); };
    script.sql = "INSERT INTO t VALUES (1);\nINSERT INTO nowhere VALUES (2);\nINSERT INTO t VALUES (3);";
    // onError is called once per failing statement and the script goes on, so inserts 1 and 3
    // remain.
    script.run();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("nowhere"), std::string::npos) << errors[0];
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(id ORDER BY id) FROM t"), "1,3");
}

TEST_F(MysqlTest, ScriptConnectsFirstWhenTheSessionIsClosed) {
    conn.disconnect();
    MysqlScript script(conn);
    script.sql = "SET @x = 1";
    script.run();
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(scalar("SELECT @x + 1"), "2");
}

// Ends a session from another one, as an administrator's KILL does, and waits until
// the server has let it go.
void killSession(unsigned long long id) {
    MysqlConnection admin;
    configure(admin);
    admin.connect();
    admin.execute("KILL " + std::to_string(id));
    MysqlQuery q(admin);
    q.setSQL("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(id));
    // Polls up to 100 times at 50 ms intervals, about five seconds in all, until the id leaves the
    // process list.
    for (int i = 0; i < 100; ++i) {
        q.open();
        if (q.field(0).asInteger() == 0) return;
        q.close();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // ADD_FAILURE records the failure without ending the caller, so the helper also works from a
    // script's onError callback.
    ADD_FAILURE() << "session " << id << " still listed after KILL";
}

unsigned long long sessionId(MysqlConnection& c) {
    MysqlQuery q(c);
    q.setSQL("SELECT CONNECTION_ID()");
    q.open();
    return static_cast<unsigned long long>(q.field(0).asInteger());
}

// Once the server has ended the session, it counts as closed: found by the statement
// that meets the end (which raises), or between statements by a look at the socket.
// connect() then opens a new session.
TEST_F(MysqlTest, SessionEndedByTheServerCountsAsClosed) {
    enum class FoundBy { Statement, IdleCheck };
    struct Case {
        const char* what;
        void (*end)(MysqlConnection& conn, unsigned long long id);
        FoundBy foundBy;
    };
    const auto killedElsewhere = [](MysqlConnection&, unsigned long long id) { killSession(id); };
    // A wait_timeout of 1 second and a 2.5-second sleep let the server close the idle session
    // itself.
    const auto idleTimeout = [](MysqlConnection& c, unsigned long long) {
        c.execute("SET SESSION wait_timeout = 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    };
    const Case cases[] = {
        {"KILL from another session, next statement", killedElsewhere, FoundBy::Statement},
        {"KILL from another session, between statements", killedElsewhere, FoundBy::IdleCheck},
        {"KILL by the session itself",
         [](MysqlConnection& c, unsigned long long id) {
             // A session that kills itself gets an error on that very statement.
             EXPECT_THROW(c.execute("KILL " + std::to_string(id)), MysqlError);
         },
         FoundBy::Statement},
        {"idle timeout, next statement", idleTimeout, FoundBy::Statement},
        {"idle timeout, between statements", idleTimeout, FoundBy::IdleCheck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn.connect();
        conn.execute("SET @kept = 'old session'");
        const unsigned long long id = sessionId(conn);
        EXPECT_FALSE(conn.closeIfEndedByServer());  // a live session stays open
        EXPECT_TRUE(conn.connected());
        c.end(conn, id);
        if (c.foundBy == FoundBy::IdleCheck) {
            EXPECT_TRUE(conn.closeIfEndedByServer());
        } else if (conn.connected()) {
            try {
                conn.execute("SELECT 1");
                ADD_FAILURE() << "the ended session still answered";
            } catch (const MysqlError& e) {
                EXPECT_TRUE(e.code() == 2006 || e.code() == 2013 || e.code() == 1927) << e.code() << " " << e.what();
            }
        }
        EXPECT_FALSE(conn.connected());
        // Not connected: statements raise; only connect() opens a new session.
        EXPECT_THROW(conn.execute("SELECT 1"), MysqlError);
        EXPECT_FALSE(conn.connected());

        // The new session has a new id and none of the old user variables, but is back in the test
        // database through conn.database.
        conn.connect();
        EXPECT_NE(sessionId(conn), id);
        EXPECT_EQ(scalar("SELECT IFNULL(@kept, 'new session')"), "new session");
        EXPECT_EQ(scalar("SELECT DATABASE()"), db);
    }
}

// The statements after the one that lost the session must not run on a new session
// without the ones before it: the script fails as a whole.
TEST_F(MysqlTest, ScriptFailsAsAWholeWhenTheServerEndsTheSession) {
    conn.execute("CREATE TABLE t (id INT)");
    const unsigned long long id = sessionId(conn);
    MysqlScript script(conn);
    std::vector<std::string> errors;
    script.onError = [&](const std::string& m) {
        errors.push_back(m);
        // Killing the session on the first error makes the third statement meet a dead session.
        killSession(id);
    };
    script.sql =
        "INSERT INTO t VALUES (1);\nINSERT INTO nowhere VALUES (2);\nINSERT INTO t VALUES (3);\n"
        "INSERT INTO t VALUES (4);";
    try {
        // run() then throws instead of reconnecting, so statements 3 and 4 never run on a fresh
        // session.
        script.run();
        ADD_FAILURE() << "ran to its end";
    } catch (const MysqlError& e) {
        EXPECT_TRUE(e.code() == 2006 || e.code() == 2013) << e.code() << " " << e.what();
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("nowhere"), std::string::npos) << errors[0];
    EXPECT_FALSE(conn.connected());
    conn.connect();
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(id ORDER BY id) FROM t"), "1");
}

TEST_F(MysqlTest, ScriptFailsAsAWholeWhenItCannotConnect) {
    MysqlConnection down;
    configure(down);
    down.port = closedPort();
    MysqlScript script(down);
    bool reported = false;
    script.onError = [&](const std::string&) { reported = true; };
    script.sql = "SELECT 1";
    try {
        script.run();
        FAIL() << "ran";
    } catch (const MysqlError& e) {
        EXPECT_NE(std::string(e.what()).find("Can't connect"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find(down.password), std::string::npos);
    }
    // A failed connect is thrown from run() and is not passed to onError.
    EXPECT_FALSE(reported);
}

}  // namespace
}  // namespace norva
