// The RAW text format as the single-file export writes it: the file's name and
// bytes, the delimiter, the column-name line, the columns left out, and the
// errors of naming, creating and writing the file.
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

#include "ExportTestBed.h"

namespace fs = std::filesystem;

namespace norva::test {
namespace {

// Every test starts with three pending rows and an empty closing table. Row 2's NULL note and row
// 3's 'c;d' note show that NULL writes as nothing and that a delimiter inside a value is not
// quoted. closingRan reads the closing table's row count to tell whether a QueryExecAfter
// statement ran.
class RawTextFormat : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        sql("CREATE TABLE pending (id INT, amount DECIMAL(8,2), fname VARCHAR(40), zname VARCHAR(40), "
            "note VARCHAR(40)) DEFAULT CHARSET=latin1");
        sql("INSERT INTO pending VALUES (1, 12.50, 'out.txt', 'A', 'a'), (2, 100.00, 'other.txt', 'B', NULL), "
            "(3, -0.25, 'third.txt', 'C', 'c;d')");
        sql("CREATE TABLE closing (n INT)");
    }
    // Any row at all counts, so a test that expects no closing statement must start from an empty
    // table, as SetUp gives it.
    bool closingRan() { return value("SELECT COUNT(*) FROM closing") != "0"; }
};

TEST_F(RawTextFormat, FileNamedByTheFirstRowHoldsTheOtherColumnsWithTabsAndCrLf) {
    // The file-name column is found and left out whatever the case of its name.
    const char* columns[] = {"fname", "FNAME", "FName"};
    // Each pass adds one definition and names its file 'out-' plus that spelling, so the three
    // files never overwrite each other. The query's alias stays lower-case fname while
    // FieldName4Filename varies.
    for (const char* column : columns)
        define({{"QueryPending", std::string("SELECT id, amount, CONCAT('out-', '") + column +
                                     "', '.txt') AS fname FROM pending ORDER BY id"},
                {"FieldName4Filename", column},
                {"QueryExecAfter", "INSERT INTO closing VALUES (1)"}});
    settings();
    view.autoBox = true;
    // One autoTick runs all three definitions; the closing count of 3 below shows that each
    // definition ran its own QueryExecAfter once.
    autoTick();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
    // The expected list is in byte order, where upper-case 'N' (0x4E) sorts before 'a' (0x61).
    EXPECT_EQ(outFiles(), (std::vector<std::string>{"out-FNAME.txt", "out-FName.txt", "out-fname.txt"}));
    for (const char* column : columns)
        EXPECT_EQ(outFile(std::string("out-") + column + ".txt"), "id\tamount\r\n1\t12.5\r\n2\t100\r\n3\t-0.25\r\n");
    EXPECT_EQ(value("SELECT COUNT(*) FROM closing"), "3");
    // No definition names an archive column, so each of the three exports logs only the unzipped
    // line.
    EXPECT_EQ(logLines(), std::vector<std::string>(3, "Without Zip file process..."));
    // The view closes once after the whole run, not once per definition.
    EXPECT_EQ(view.closes, 1);
}

TEST_F(RawTextFormat, TheFileNameColumnIgnoresTheCaseOfEveryLetterTheLeftOutRuleOnlyAToZ) {
    struct Case {
        const char* column;  // FieldName4Filename, for the column `Fn\u00e4me`
        const char* file;
        const char* bytes;
    };
    // Upper-casing only a-z maps both 'Fnäme' and 'FNäME' to 'FNäME', so those two columns are
    // left out. 'FNÄME' keeps its Ä and differs, yet the file is still named from that column, so
    // finding the column and leaving it out use different comparisons.
    const Case cases[] = {
        // Same letters: found, and left out.
        {"Fn\u00e4me", "exact.txt", "id\r\n1\r\n"},
        // Other case of a-z only: found, and left out.
        {"FN\u00e4ME", "upper-ascii.txt", "id\r\n1\r\n"},
        // Other case of \u00e4 as well: found, but written, as upper-casing turns only a-z.
        {"FN\u00c4ME", "upper-all.txt", "id\tFn\xe4me\r\n1\tupper-all.txt\r\n"},
    };
    // Every definition selects one row under the same alias `Fnäme`; only FieldName4Filename and
    // the file name in the row differ.
    for (const auto& c : cases)
        define({{"QueryPending", std::string("SELECT 1 AS id, '") + c.file + "' AS `Fn\u00e4me`"},
                {"FieldName4Filename", c.column}});
    settings();
    view.autoBox = true;
    autoTick();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(outFile(c.file), c.bytes);
    }
}

TEST_F(RawTextFormat, DelimiterAndColumnNameLineCases) {
    struct Case {
        const char* delimiter;  // nullptr: NULL
        const char* withFieldName;
        std::string bytes;
    };
    // Only WithFieldName '1' writes the column-name line; '0', NULL and '2' all leave it out. Only
    // the exact text "TAB" becomes a tab: "tab" and "TAB " are written literally, and an empty or
    // NULL delimiter joins the values directly. Row 2's NULL note leaves the line ending in the
    // delimiter.
    const Case cases[] = {
        {"TAB", "1", crlf({"id\tamount\tnote", "1\t12.5\ta", "2\t100\t", "3\t-0.25\tc;d"})},
        {"tab", "1", crlf({"idtabamounttabnote", "1tab12.5taba", "2tab100tab", "3tab-0.25tabc;d"})},
        {";", "0", crlf({"1;12.5;a", "2;100;", "3;-0.25;c;d"})},
        {" | ", nullptr, crlf({"1 | 12.5 | a", "2 | 100 | ", "3 | -0.25 | c;d"})},
        {"", "1", crlf({"idamountnote", "112.5a", "2100", "3-0.25c;d"})},
        {nullptr, "2", crlf({"112.5a", "2100", "3-0.25c;d"})},
        {"TAB ", "1", crlf({"idTAB amountTAB note", "1TAB 12.5TAB a", "2TAB 100TAB ", "3TAB -0.25TAB c;d"})},
        // Stored as UTF-8, written in Windows-1252 like the values.
        {"\u00a7", "0",
         crlf({"1\xa7"
               "12.5\xa7"
               "a",
               "2\xa7"
               "100\xa7",
               "3\xa7"
               "-0.25\xa7"
               "c;d"})},
    };
    // n numbers the definitions so that each writes caseN.txt; the check loop resets it to rebuild
    // the same names in the same order.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delimiter ? c.delimiter : "NULL");
        const std::string name = "case" + std::to_string(++n) + ".txt";
        // zname is left out as the archive column, found from "ZNAME" regardless of case, so the
        // files hold only id, amount and note.
        define({{"QueryPending",
                 "SELECT id, amount, CONCAT('" + name + "') AS fname, zname, note FROM pending ORDER BY id"},
                {"FieldDelimeter", c.delimiter ? SqlValue(c.delimiter) : SqlValue()},
                {"WithFieldName", c.withFieldName ? SqlValue(c.withFieldName) : SqlValue()},
                {"FieldName4ZipFileName", "ZNAME"}});
    }
    settings();
    view.autoBox = true;
    autoTick();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
    EXPECT_EQ(view.closes, 1);
    n = 0;
    for (const auto& c : cases) {
        const std::string name = "case" + std::to_string(++n) + ".txt";
        SCOPED_TRACE(name);
        EXPECT_EQ(outFile(name), c.bytes);
    }
    // Each definition packed afresh into C.zip, named by the last row: the last one's file remains.
    EXPECT_EQ(zipEntries(out / "C.zip"), std::vector<std::string>{"case" + std::to_string(std::size(cases)) + ".txt"});
}

TEST_F(RawTextFormat, BytesAsTheServerSentThemNothingQuotedNoBom) {
    sql("CREATE TABLE t (k INT, l VARCHAR(40) CHARACTER SET latin1, u VARCHAR(40) CHARACTER SET utf8mb4, b BLOB)");
    // é € and a C1 control in latin1; a Cyrillic letter the code page lacks; every byte value in a BLOB.
    sql("INSERT INTO t VALUES (1, X'E98081', CONVERT(X'D09678' USING utf8mb4), X'00010D0A09223B80FF'), "
        "(2, 'line one\\r\\nline two', '\"quoted\";', NULL)");
    // No FieldName4Filename is set, yet the fname alias still names the file and is left out of
    // it, as the expected bytes contain no 'f.txt'.
    define({{"QueryPending", "SELECT l, u, b, 'f.txt' AS fname FROM t ORDER BY k"},
            {"FieldDelimeter", ";"},
            {"WithFieldName", "0"}});
    settings();
    clickTest();
    EXPECT_TRUE(dialogs.boxes().empty());
    // The length argument 7 keeps the BLOB's leading NUL, which would otherwise end the literal.
    // Row 2's u value ends in ';', then comes the delimiter, then nothing for the NULL BLOB, which
    // gives the ';;' before CR LF; the CR LF inside row 2's l value is written unchanged.
    const std::string expected = std::string("\xE9\x80\x81;?x;") + std::string("\x00\x01\r\n\t\";", 7) +
                                 "\x80\xFF\r\n" + "line one\r\nline two;\"quoted\";;\r\n";
    EXPECT_EQ(outFile("f.txt"), expected);
}

TEST_F(RawTextFormat, ProgressBarStepsThroughEveryRow) {
    define({{"QueryPending", "SELECT id, fname FROM pending ORDER BY id"}, {"FieldName4Filename", "fname"}});
    settings();
    clickTest();
    // Each pair is (position, total): one (0,3) before any row and one step after each of the 3
    // rows, which makes 4 entries.
    EXPECT_EQ(view.steps, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(outFile("out.txt"), crlf({"id", "1", "2", "3"}));
    // The pending query has been read through to its end.
    EXPECT_TRUE(parts().qPending.eof());
}

TEST_F(RawTextFormat, AnEarlierFileIsReplacedAndSubfoldersInsideTheFolderAreAllowed) {
    // The 5000-byte sub/a.txt must be replaced by the 2-line export, not appended to or kept.
    fs::create_directories(out / "sub");
    writeFile(out / "sub" / "a.txt", std::string(5000, 'x'));
    struct Case {
        const char* value;
        const char* file;
    };
    // A colon is an ordinary character in Linux file names.
    const Case cases[] = {{"sub/a.txt", "sub/a.txt"},
                          {"./sub/../sub/b.txt", "sub/b.txt"},
                          {"sub//c.txt", "sub/c.txt"},
                          {"a:b.txt", "a:b.txt"},
                          {"M\xC3\xBCller.txt", "M\xC3\xBCller.txt"}};
    // Each definition's single row names its own target; dot, dot-dot and doubled slashes resolve
    // to a place inside the folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        define({{"QueryPending", std::string("SELECT 7 AS id, '") + c.value + "' AS fname"}});
    }
    settings();
    view.autoBox = true;
    autoTick();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
    // Each file is read at the normalized path that its raw name resolves to.
    for (const auto& c : cases) EXPECT_EQ(readFile(out / c.file), crlf({"id", "7"})) << c.file;
}

// Every way the file cannot be named, created or written: the error box, nothing
// packed, uploaded or closed, and nothing written outside the extract folder.
TEST_F(RawTextFormat, NamesThatCannotBeFormedOrCreatedStopTheExport) {
    // Gives the 'existing folder' case a directory that has the file's name.
    fs::create_directories(out / "folder");
    struct Case {
        const char* what;
        std::string pending;
        std::string fieldName4Filename;
        std::string boxContains;
    };
    // The empty name resolves to the extract folder itself, hence "Is a directory"; a zero
    // DATETIME reads as NULL. All thirteen definitions set an archive column and a closing
    // statement, so if the export went on after the error, a zip file, a log line or a closing row
    // would show it.
    const Case cases[] = {
        {"no rows", "SELECT id, fname FROM pending WHERE id > 10", "fname", "no row"},
        {"NULL name", "SELECT id, NULL AS fname FROM pending", "fname", "'fname' is NULL"},
        {"zero date name", "SELECT CAST(0 AS DATETIME) AS fname", "fname", "'fname' is NULL"},
        {"column missing", "SELECT id, fname FROM pending", "filename", "Field 'filename' not found"},
        {"empty column name", "SELECT id, fname FROM pending", "", "Field '' not found"},
        {"missing subfolder", "SELECT 'nosuch/a.txt' AS fname", "fname", "No such file or directory"},
        {"existing folder", "SELECT 'folder' AS fname", "fname", "Is a directory"},
        {"empty name", "SELECT '' AS fname", "fname", "Is a directory"},
        {"absolute path", "SELECT '" + (own / "abs-escape.txt").string() + "' AS fname", "fname",
         "outside the extract folder"},
        {"dot-dot", "SELECT '../escape.txt' AS fname", "fname", "outside the extract folder"},
        {"dot-dot inside", "SELECT 'folder/../../escape.txt' AS fname", "fname", "outside the extract folder"},
        {"NUL character", "SELECT CONCAT('a', CHAR(0), 'b.txt') AS fname", "fname", "NUL character"},
        {"name too long", "SELECT REPEAT('n', 300) AS fname", "fname", "File name too long"},
    };
    for (const auto& c : cases)
        define({{"QueryPending", c.pending},
                {"FieldName4Filename", c.fieldName4Filename},
                {"FieldName4ZipFileName", "zname"},
                {"QueryExecAfter", "INSERT INTO closing VALUES (1)"}});
    // Upload is switched on, so the empty log below also shows that no upload was started.
    settings({{"ftp_enable", "1"}});
    // The definition cursor is set to the first definition here and moved one step after each
    // case, so each clickTest runs the definition that belongs to the current case.
    parts().TQuery.first();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Dialogs and log are cleared for each case because both are compared exactly.
        dialogs.clear();
        view.log.clear();
        clickTest();
        // ASSERT rather than EXPECT, so that the [0] index below never runs on an empty list.
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].caption, "Norvaexporttools");
        EXPECT_NE(dialogs.boxes()[0].text.find(c.boxContains), std::string::npos) << dialogs.boxes()[0].text;
        EXPECT_EQ(outFiles(), std::vector<std::string>{});
        EXPECT_EQ(logLines(), std::vector<std::string>{});
        EXPECT_FALSE(closingRan());
        // The dot-dot and absolute-path cases must leave no escape.txt or abs-escape.txt outside
        // the extract folder.
        EXPECT_EQ(strays(), std::vector<std::string>{});
        parts().TQuery.next();
    }
}

TEST_F(RawTextFormat, AFolderWithoutWriteRightOrAFullDiskStopsTheExport) {
    // Lines written before a failed write stay; nothing else of the export follows.
    fs::create_directories(out / "locked");
    fs::permissions(out / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    define({{"QueryPending", "SELECT 'locked/a.txt' AS fname"}, {"QueryExecAfter", "INSERT INTO closing VALUES (1)"}});
    settings();
    runner();
    // Root passes every permission check: the export runs with another user's file rights.
    const bool root = ::geteuid() == 0;
    // setfsuid changes only the uid used for file access, and it is set back to 0 right after the
    // click so that the cleanup later keeps root's rights.
    if (root) ::setfsuid(65534);
    clickTest();
    if (root) ::setfsuid(0);
    ASSERT_EQ(dialogs.texts().size(), 1u);
    EXPECT_NE(dialogs.texts()[0].find("Permission denied"), std::string::npos) << dialogs.texts()[0];
    EXPECT_FALSE(fs::exists(out / "locked" / "a.txt"));
    EXPECT_FALSE(closingRan());

    // /dev/full accepts the file and refuses every write with "No space left on device".
    dialogs.clear();
    // With ExtractPath '/dev/' and the file name 'full', the text file is /dev/full; the archive
    // column is fname, so a packing step would create /dev/full.zip. The 5000 rows of 1000-byte
    // values give over 5 MB to write.
    sqlExec(parameterDb(), "UPDATE parameter SET ExtractPath = '/dev/'");
    sqlExec(parameterDb(),
            "UPDATE query SET QueryPending = 'SELECT ''full'' AS fname, REPEAT(''x'', 1000) AS v "
            "FROM seq_1_to_5000', FieldName4ZipFileName = 'fname'");
    // Both tables are reopened so that the values just changed in the parameter database are read.
    parts().TQuery.close();
    parts().TQuery.open();
    parts().TParameter.close();
    parts().TParameter.open();
    clickTest();
    ASSERT_EQ(dialogs.texts().size(), 1u);
    EXPECT_NE(dialogs.texts()[0].find("No space left on device"), std::string::npos) << dialogs.texts()[0];
    EXPECT_EQ(logLines(), std::vector<std::string>{});
    EXPECT_FALSE(closingRan());
    // The write failure stops the export before packing, so no archive appears beside the device.
    EXPECT_FALSE(fs::exists("/dev/full.zip"));
}

TEST_F(RawTextFormat, ADiskThatFillsWhileWritingLeavesOnlyWholeLines) {
    // Lines of 101 bytes after a 3-byte name line; the limits cut a line in the middle.
    define({{"QueryPending",
             "SELECT 'full.txt' AS fname, CONCAT(LPAD(seq, 6, '0'), REPEAT('x', 93)) AS v "
             "FROM seq_1_to_20000"},
            {"QueryExecAfter", "INSERT INTO closing VALUES (1)"}});
    settings();
    runner();
    // The name line "v\r\n" takes 3 bytes and each row line takes 6 digits, 93 x's and CR LF,
    // which is 101 bytes. With a limit of 1000, 3+9×101=912 fits and a 10th line would reach 1013,
    // so 9 lines remain. With 300007, 2970 lines give 299973. With 50, only the name line remains.
    const std::size_t limits[] = {300007, 1000, 50};
    for (const std::size_t limit : limits) {
        SCOPED_TRACE(limit);
        dialogs.clear();
        {
            // The size limit holds only inside this block, so reading the file back and the next
            // case run without it.
            FileSizeLimit full(limit);
            clickTest();
        }
        ASSERT_EQ(dialogs.texts().size(), 1u);
        EXPECT_NE(dialogs.texts()[0].find("File too large"), std::string::npos) << dialogs.texts()[0];
        // Every line that fitted whole, and nothing of the line that did not.
        std::string expected = crlf({"v"});
        // This loop rebuilds the expected text by the same rule: a line is added only while all
        // 101 of its bytes still fit under the limit.
        for (int n = 1; expected.size() + 101 <= limit; ++n) {
            const std::string number = std::to_string(n);
            expected += crlf({std::string(6 - number.size(), '0') + number + std::string(93, 'x')});
        }
        EXPECT_EQ(outFile("full.txt"), expected);
        EXPECT_FALSE(closingRan());
    }
}

}  // namespace
}  // namespace norva::test
