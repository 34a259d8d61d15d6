// Packing, upload and the closing statement of the single-file export: what
// arrives on the FTP and SFTP servers, and the delivery rule: the closing
// statement runs only after the file was written, packed and uploaded.
#include "ExportTestBed.h"

namespace fs = std::filesystem;

namespace norva::test {
namespace {

// The two transfers, each with the line logged just before its upload.
struct Transfer {
    const char* what;
    int ftpEnable;
    const char* uploadLine;
};
const Transfer kTransfers[] = {{"FTP", 1, "run_singlefile : FTP upload.."},
                               {"SFTP", 2, "run_singlefile : SFTP upload.."}};

class SingleFileDelivery : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        sql("CREATE TABLE pending (id INT, fname VARCHAR(200), zname VARCHAR(200))");
        sql("CREATE TABLE delivered (n INT)");
    }
    // A case of a table starts on a new database and an empty extract folder.
    void freshCase() {
        ExportTest::TearDown();
        SetUp();
        for (const auto& e : fs::directory_iterator(out.path())) fs::remove_all(e.path());
    }
    // Three pending rows; file names a.txt, b.txt, c.txt, archive names by `zip`.
    void pendingRows(const std::string& a, const std::string& b, const std::string& c) {
        sql("INSERT INTO pending VALUES (1, '" + unique("a.txt") + "', " + a + "), (2, '" + unique("b.txt") + "', " +
            b + "), (3, '" + unique("c.txt") + "', " + c + ")");
    }
    void defineExport(const std::string& zipColumn, const std::string& closing = "INSERT INTO delivered VALUES (1)") {
        define({{"QueryPending", "SELECT id, fname, zname FROM pending ORDER BY id"},
                {"FieldName4ZipFileName", zipColumn},
                {"QueryExecAfter", closing}});
    }
    bool delivered() { return value("SELECT COUNT(*) FROM delivered") != "0"; }
    std::string textFile() const { return crlf({"id", "1", "2", "3"}); }
};

// The archive takes the last row's name, with ".zip" appended also to a name that ends
// in it; it holds the text file, which itself is not sent.
TEST_F(SingleFileDelivery, ArchiveNamedByTheLastRowGoesUp) {
    for (const auto& t : kTransfers)
        for (const std::string last : {"C", "C.zip"}) {
            SCOPED_TRACE(std::string(t.what) + ", last row's archive name " + last);
            freshCase();
            pendingRows("'A'", "'B'", "'" + unique(last) + "'");
            defineExport("zname");
            settings(t.ftpEnable == 1 ? ftpSettings() : sftpSettings());
            dialogs.clear();
            clickTest();
            EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
            const auto remote = [&](const std::string& n) { return t.ftpEnable == 1 ? ftpRemote(n) : sftpRemote(n); };
            const std::string zip = unique(last) + ".zip";
            remember(remote(zip));
            EXPECT_EQ(outFiles(), (std::vector<std::string>{zip, unique("a.txt")}));
            EXPECT_EQ(outFile(unique("a.txt")), textFile());
            EXPECT_EQ(zipEntries(out / zip), std::vector<std::string>{unique("a.txt")});
            EXPECT_EQ(readFile(remote(zip)), outFile(zip));
            EXPECT_FALSE(fs::exists(remote(unique("a.txt"))));
            EXPECT_TRUE(delivered());
            const auto log = logLines();
            ASSERT_GE(log.size(), 2u);
            EXPECT_EQ(log[0], "Zip file process...");
            EXPECT_EQ(logged(t.uploadLine), 1);
            EXPECT_EQ(logged("Failed upload.."), 0);
        }
}

TEST_F(SingleFileDelivery, TextFileItselfGoesUpWithoutArchive) {
    for (const auto& c : kTransfers) {
        SCOPED_TRACE(c.what);
        freshCase();
        pendingRows("'A'", "'B'", "'C'");
        defineExport("");
        settings(c.ftpEnable == 1 ? ftpSettings() : sftpSettings());
        dialogs.clear();
        clickTest();
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
        const std::string remote = c.ftpEnable == 1 ? ftpRemote(unique("a.txt")) : sftpRemote(unique("a.txt"));
        remember(remote);
        EXPECT_EQ(readFile(remote), crlf({"id\tzname", "1\tA", "2\tB", "3\tC"}));
        EXPECT_EQ(logLines().at(0), "Without Zip file process...");
        EXPECT_EQ(logged(c.uploadLine), 1);
        EXPECT_EQ(logged("Failed upload.."), 0);
        EXPECT_TRUE(delivered());
    }
}

// Packing and a transfer's connect can block for long: the line that announces
// each is on screen before it starts, however recently the log was painted.
TEST_F(SingleFileDelivery, LogIsShownBeforePackingAndBeforeTheConnect) {
    for (const auto& c : kTransfers) {
        SCOPED_TRACE(c.what);
        freshCase();
        pendingRows("'A'", "'B'", "'" + unique("C") + "'");
        defineExport("zname");
        settings(c.ftpEnable == 1 ? ftpSettings() : sftpSettings());
        clickTest();
        remember(c.ftpEnable == 1 ? ftpRemote(unique("C") + ".zip") : sftpRemote(unique("C") + ".zip"));
        ASSERT_TRUE(delivered());
        // Each line, and what the log showed when it was shown at once.
        const auto log = logLines();
        std::vector<std::string> shownLast;
        for (std::size_t n : view.shownAt) shownLast.push_back(n > 0 && n <= log.size() ? log[n - 1] : "");
        EXPECT_EQ(shownLast, (std::vector<std::string>{"Zip file process...", c.uploadLine}));
    }
}

TEST_F(SingleFileDelivery, ArchiveWithoutUploadStillCloses) {
    pendingRows("'A'", "'B'", "'C'");
    defineExport("zname");
    settings({{"ftp_enable", "0"}});
    clickTest();
    EXPECT_EQ(zipEntries(out / "C.zip"), std::vector<std::string>{unique("a.txt")});
    EXPECT_EQ(logLines().at(0), "Zip file process...");
    EXPECT_EQ(logged("run_singlefile : FTP upload.."), 0);
    EXPECT_TRUE(delivered());
}

// A text file named into a subfolder is the file packed or sent, never an older file
// of its bare name in the extract folder.
TEST_F(SingleFileDelivery, ATextFileWrittenIntoASubfolderIsDeliveredFromThere) {
    struct Case {
        const char* what;
        int ftpEnable;
        bool archive;
    };
    const Case cases[] = {{"archive, FTP", 1, true},
                          {"archive, SFTP", 2, true},
                          {"text file itself, FTP", 1, false},
                          {"text file itself, SFTP", 2, false}};
    const std::string sub = unique("sub");
    const std::string name = unique("a.txt");
    const std::string zip = unique("Z") + ".zip";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshCase();
        sql("INSERT INTO pending VALUES (1, '" + sub + "/" + name + "', '" + unique("Z") + "'), (2, 'b.txt', '" +
            unique("Z") + "')");
        fs::create_directories(out / sub);
        writeFile(out / name, "yesterday\r\n");
        defineExport(c.archive ? "zname" : "");
        settings(c.ftpEnable == 1 ? ftpSettings() : sftpSettings());
        dialogs.clear();
        const auto remote = [&](const std::string& n) { return c.ftpEnable == 1 ? ftpRemote(n) : sftpRemote(n); };
        // FTP stores the name as it stands inside the extract folder, SFTP the bare name.
        const std::string sent = c.archive ? zip : c.ftpEnable == 1 ? sub + "/" + name : name;
        if (c.ftpEnable == 1 && !c.archive) fs::create_directories(remote(sub));
        remember(remote(sent));

        clickTest();

        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
        EXPECT_EQ(logged("Failed upload.."), 0);
        // Without an archive column no column is left out but the file name's.
        const std::string written =
            c.archive ? crlf({"id", "1", "2"}) : crlf({"id\tzname", "1\t" + unique("Z"), "2\t" + unique("Z")});
        EXPECT_EQ(readFile(out / sub / name), written);
        if (c.archive) {
            EXPECT_EQ(zipEntries(out / zip), std::vector<std::string>{name});
            EXPECT_EQ(zipEntry(out / zip, name), written);
            EXPECT_EQ(readFile(remote(zip)), outFile(zip));
        } else {
            EXPECT_EQ(readFile(remote(sent)), written);
        }
        EXPECT_TRUE(delivered());
        fs::remove(remote(sent));
        if (c.ftpEnable == 1 && !c.archive) fs::remove_all(remote(sub));
    }
}

// Every failure after the writing: "Failed upload..", this export's archive gone,
// the text file kept, the closing statement never run, the export counted as done.
TEST_F(SingleFileDelivery, NoClosingStatementAfterAnyFailedPackingOrUpload) {
    fs::create_directories(out / "sub");
    struct Case {
        const char* what;
        SqlRow transfer;
        std::string fname;      // SQL for the file-name column
        std::string zipColumn;  // FieldName4ZipFileName
        std::string lastZip;    // SQL for the archive column of the last row
        std::string closing;
        std::vector<std::string> filesLeft;
        bool uploadTried;
    };
    const std::string a = "'" + unique("a.txt") + "'";
    const Case cases[] = {
        {"FTP login refused", ftpSettings("wrong password"), a, "zname", "'Z1'", "", {unique("a.txt")}, true},
        {"SFTP login refused", sftpSettings("wrong password"), a, "zname", "'Z2'", "", {unique("a.txt")}, true},
        {"SFTP host key unknown",
         [&] {
             SqlRow s = sftpSettings();
             s[1].second = "localhost";
             return s;
         }(),
         a,
         "zname",
         "'Z3'",
         "",
         {unique("a.txt")},
         true},
        {"FTP folder missing",
         [&] {
             SqlRow s = ftpSettings();
             s.back().second = "no/such/folder";
             return s;
         }(),
         a,
         "",
         "'Z'",
         "",
         {unique("a.txt")},
         true},
        {"archive column blank", ftpSettings(), a, " ", "'Z'", "", {unique("a.txt")}, false},
        {"archive column missing", ftpSettings(), a, "nosuch", "'Z'", "", {unique("a.txt")}, false},
        {"archive value NULL", ftpSettings(), a, "zname", "NULL", "", {unique("a.txt")}, false},
        {"archive name leads outside", ftpSettings(), a, "zname", "'../outside'", "", {unique("a.txt")}, false},
        {"archive name is a folder", ftpSettings(), a, "zname", "'sub/../arch'", "", {unique("a.txt")}, false},
        {"closing statement refused",
         ftpSettings(),
         a,
         "zname",
         "'" + unique("Z5") + "'",
         "INSERT INTO no_such_table VALUES (1)",
         {unique("a.txt")},
         true},
        {"closing statement empty", ftpSettings(), a, "", "'Z'", "", {unique("a.txt")}, true},
        {"second closing statement refused",
         ftpSettings(),
         a,
         "",
         "'Z'",
         "INSERT INTO delivered VALUES (1); INSERT INTO no_such_table VALUES (1)",
         {unique("a.txt")},
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExportTest::TearDown();
        ExportTest::SetUp();
        for (const auto& e : fs::directory_iterator(out.path()))
            if (!e.is_directory()) fs::remove(e.path());
        fs::remove_all(out / "sub");
        fs::create_directories(out / "sub");
        if (std::string(c.what) == "archive name is a folder") fs::create_directories(out / "arch.zip");
        dialogs.clear();
        sql("CREATE TABLE pending (id INT, fname VARCHAR(200), zname VARCHAR(200))");
        sql("CREATE TABLE delivered (n INT)");
        sql("INSERT INTO pending VALUES (1, " + c.fname + ", 'first'), (2, 'b.txt', " + c.lastZip + ")");
        const std::string closing = c.closing.empty() && std::string(c.what) != "closing statement empty"
                                        ? "INSERT INTO delivered VALUES (1)"
                                        : c.closing;
        define({{"QueryPending", "SELECT id, fname, zname FROM pending ORDER BY id"},
                {"FieldName4ZipFileName", c.zipColumn},
                {"QueryExecAfter", closing}});
        settings(c.transfer);
        clickTest();
        ++n;
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{}) << "the export counts as done";
        EXPECT_EQ(logged("Failed upload.."), 1);
        EXPECT_EQ(logLines().back(), "Failed upload..");
        EXPECT_EQ(logged("run_singlefile : FTP upload..") + logged("run_singlefile : SFTP upload.."),
                  c.uploadTried ? 1 : 0);
        EXPECT_EQ(outFiles(), c.filesLeft);
        if (std::string(c.what) == "archive name is a folder") {
            EXPECT_TRUE(fs::is_directory(out / "arch.zip"));
        }
        remember(ftpRemote(unique("a.txt")));
        EXPECT_EQ(strays(), std::vector<std::string>{});
        if (std::string(c.what) == "second closing statement refused")
            EXPECT_TRUE(delivered()) << "the first statement of the text ran";
        else
            EXPECT_FALSE(delivered());
        // What was uploaded stays on the server, also when the closing statement failed.
        if (std::string(c.what) == "closing statement refused") {
            remember(ftpRemote(unique("Z5") + ".zip"));
            EXPECT_TRUE(fs::exists(ftpRemote(unique("Z5") + ".zip")));
        }
    }
    EXPECT_EQ(n, static_cast<int>(std::size(cases)));
}

}  // namespace
}  // namespace norva::test
