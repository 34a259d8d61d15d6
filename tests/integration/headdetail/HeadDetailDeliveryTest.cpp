// Archives, uploads and closing statements of the header/detail/footer layouts, and
// how a failure at each step leaves the extract folder, the servers and the database.
#include "HeadDetailFixture.h"

#include <algorithm>
#include <optional>

#include "platform/mysql/MysqlQuery.h"

namespace fs = std::filesystem;

namespace norva::test {
namespace {

class HeadDetailDelivery : public HeadDetailTest {
protected:
    // The base fixture is set up first; the stored function is then added on top of it, so every
    // test in this group starts with ok_for defined.
    void SetUp() override {
        HeadDetailTest::SetUp();
        // Fails a section query evaluated for order 3.
        sql("CREATE FUNCTION ok_for(o VARCHAR(20)) RETURNS INT NOT DETERMINISTIC BEGIN "
            "IF o = '3' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'section refused for order 3'; END IF; "
            "RETURN 1; END");
    }

    // A session variable of the runner's own MySQL session.
    std::string sessionValue(const std::string& expression) {
        // Uses parts().Mysql, the same connection the export runs on, so user variables that its
        // queries set, such as @oid, can be read back after clickTest.
        MysqlQuery q(parts().Mysql, "probe");
        q.setSQL("SELECT " + expression);
        q.open();
        // A NULL result comes back as the text NULL, so it cannot be mistaken for an empty string
        // value.
        return q.field(0).isNull() ? "NULL" : q.field(0).asString();
    }

    // Remote names in the order in which they appeared on the server, sampled at every
    // log line of the run.
    void watchUploads(std::function<fs::path(const std::string&)> remote, std::vector<std::string> names) {
        // Every candidate's remote path is handed to remember, whether or not the case expects
        // that file to arrive.
        for (const auto& n : names) remember(remote(n));
        // The server is polled only when a line is logged, so the order of appearance is resolved
        // to the nearest log line. Each name is recorded once, at its first sighting. remote and
        // names are captured by value because the callback outlives this call. The callback
        // replaces any earlier view.onLog.
        view.onLog = [this, remote, names](const std::string&) {
            for (const auto& n : names)
                if (fs::exists(remote(n)) && std::find(appeared.begin(), appeared.end(), n) == appeared.end())
                    appeared.push_back(n);
        };
    }
    // Filled by the watcher and kept across cases within a test, so each case clears it before its
    // run.
    std::vector<std::string> appeared;

    // Joins extract() and zip(i) with no separator between them, so it relies on extract() already
    // ending in one.
    std::string zipPath(int i) const { return extract() + zip(i); }
};

// Takes its argument by value and returns it sorted, so expected lists can be compared with
// listings that come back sorted.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(HeadDetailDelivery, SharedArchiveIsStartedAtTheFirstRowAndSavedAtTheLast) {
    // A nullopt SingleZipFile stands for a NULL setting; the trace prints it as NULL. The third
    // case checks that NULL behaves like "1".
    struct Case {
        int rows;
        std::optional<std::string> singleZipFile;
    } cases[] = {{1, "1"}, {3, "1"}, {3, std::nullopt}};
    makeOrders(3);
    settings();
    // Each case redefines the layout under a new Seq value (1, 2, 3).
    int seq = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, SingleZipFile " + c.singleZipFile.value_or("NULL"));
        // Each case starts with an empty folder, so files left by the previous case are not
        // counted.
        emptyExtract();
        // QueryPending keeps only the first c.rows orders. With the shared archive, every row's
        // text file goes into zip(1).
        redefine({{"Seq", std::to_string(++seq)},
                  {"ExtractionMethod", "Multiple"},
                  {"FieldName4ZipFileName", "zname"},
                  {"SingleZipFile", c.singleZipFile},
                  {"QueryPending", "SELECT id AS oid, customer, fname, zname FROM orders WHERE id <= " +
                                       std::to_string(c.rows) + " ORDER BY id"}});
        // An older zip(1) is placed first. The checks below expect it to be deleted once and the
        // first row to find an empty archive.
        staleArchive(zip(1));
        // Clearing the log makes logged() and the BaseDirectory scan count only this case's lines.
        view.log.clear();
        // What the archive holds on disk as each call names it.
        std::vector<std::vector<std::string>> seen;
        // A snapshot is taken each time the code logs the archive's name, before the row's entry
        // is added. The snapshots show what each row found already in the archive.
        view.onLog = [&](const std::string& line) {
            if (line == "Zip filename : " + zipPath(1)) seen.push_back(zipEntries(zipPath(1)));
        };

        clickTest();
        // The callback captures seen, a loop-local, by reference. It is detached before seen goes
        // out of scope at the end of the iteration.
        view.onLog = nullptr;

        // The streamed message is evaluated only when the assertion fails, that is, when the list
        // is non-empty, so front() is valid there.
        ASSERT_TRUE(errorBoxes().empty()) << errorBoxes().front();
        std::vector<std::vector<std::string>> expectSeen;
        std::vector<std::string> all;
        std::vector<std::string> baseLines;
        // For 3 rows this builds expectSeen = {{}, {txt1}, {txt1, txt2}}, all = {txt1, txt2,
        // txt3}, and baseLines = {extract(), out path, out path}.
        for (int i = 1; i <= c.rows; ++i) {
            // The first call starts afresh (an empty file); each later one finds the rows before it.
            expectSeen.push_back(all);
            all.push_back(txt(i));
            // While the shared archive is open the folder is shown without its separator.
            baseLines.push_back("BaseDirectory : " + (i == 1 ? extract() : out.path().string()));
        }
        // Snapshots must match exactly: the archive grows by one entry per row, in row order.
        EXPECT_EQ(seen, expectSeen);
        EXPECT_EQ(zipEntries(zipPath(1)), all);
        // Each entry is byte-for-byte the text file left in the folder.
        for (int i = 1; i <= c.rows; ++i) EXPECT_EQ(zipEntry(zipPath(1), txt(i)), outFile(txt(i))) << i;
        // The stale archive is deleted once, at the first row, and not again when later rows
        // reopen the archive.
        EXPECT_EQ(logged("delete file : " + zipPath(1)), 1);
        // Only lines that begin with the prefix are kept; rfind(...,0)==0 is a starts-with test.
        std::vector<std::string> base;
        for (const auto& l : view.log)
            if (l.rfind("BaseDirectory : ", 0) == 0) base.push_back(l);
        EXPECT_EQ(base, baseLines);
        // The run must leave no archive open in the zip component.
        EXPECT_FALSE(parts().ABZip.hasOpenArchive());
        EXPECT_FALSE(exists(zip(2)));
        // One delivered row per pending row shows the closing statement ran for each row.
        EXPECT_EQ(delivered().size(), static_cast<size_t>(c.rows));
        // Emptied so the next case's count starts from zero.
        sql("DELETE FROM delivered");
    }
}

TEST_F(HeadDetailDelivery, PerRowArchivesAreEachMadeAfresh) {
    makeOrders(3);
    settings();
    // SingleZipFile "0" gives each row its own archive.
    define({{"ExtractionMethod", "Multiple"}, {"FieldName4ZipFileName", "zname"}, {"SingleZipFile", "0"}});
    // Only zip(2) has a stale copy. Exactly one deletion of it is expected, and its fresh contents
    // must hold only row 2's file.
    staleArchive(zip(2));

    clickTest();

    ASSERT_TRUE(errorBoxes().empty()) << errorBoxes().front();
    for (int i = 1; i <= 3; ++i) {
        // Each per-row archive holds exactly one entry: that row's text file.
        EXPECT_EQ(zipEntries(zipPath(i)), std::vector<std::string>{txt(i)}) << i;
        EXPECT_EQ(zipEntry(zipPath(i), txt(i)), outFile(txt(i))) << i;
    }
    EXPECT_EQ(logged("delete file : " + zipPath(2)), 1);
    // The order of delivered rows follows the pending rows 1 to 3.
    EXPECT_EQ(delivered(), (std::vector<std::string>{"1/Anna", "2/Ben", "3/Cleo"}));
}

TEST_F(HeadDetailDelivery, UploadsOfEachLayoutReachTheServer) {
    // Shared puts every row into one archive, PerRow makes one archive per row, and None sets no
    // archive name.
    enum Archive { Shared, PerRow, None };
    struct Case {
        const char* what;
        const char* method;
        Archive archive;
        // 1 selects ftpSettings and FTP paths; 2 selects the SFTP ones.
        int transfer;  // ftp_enable
        // What reaches the server, in order.
        std::vector<std::string> (*expected)(const HeadDetailTest&);
        // Only the "Single" cases with an archive expect one such line; all other cases expect
        // none.
        long uploadLines;  // "run_HeadDetail : ... upload.." lines
    } cases[] = {
        {"Multiple, shared archive, FTP", "Multiple", Shared, 1,
         [](const HeadDetailTest& t) { return std::vector<std::string>{t.zip(1)}; }, 0},
        {"Multiple, shared archive, SFTP", "Multiple", Shared, 2,
         [](const HeadDetailTest& t) { return std::vector<std::string>{t.zip(1)}; }, 0},
        {"Multiple, per-row archives, FTP", "Multiple", PerRow, 1,
         [](const HeadDetailTest& t) {
             return std::vector<std::string>{t.zip(1), t.zip(2), t.zip(3)};
         },
         0},
        {"Multiple, per-row archives, SFTP", "Multiple", PerRow, 2,
         [](const HeadDetailTest& t) {
             return std::vector<std::string>{t.zip(1), t.zip(2), t.zip(3)};
         },
         0},
        {"Multiple, no archive, FTP", "Multiple", None, 1,
         [](const HeadDetailTest& t) {
             return std::vector<std::string>{t.txt(1), t.txt(2), t.txt(3)};
         },
         0},
        {"Multiple, no archive, SFTP", "Multiple", None, 2,
         [](const HeadDetailTest& t) {
             return std::vector<std::string>{t.txt(1), t.txt(2), t.txt(3)};
         },
         0},
        // "Single" names its archive from the last row and never uploads its text file.
        {"Single, archive, FTP", "Single", Shared, 1,
         [](const HeadDetailTest& t) { return std::vector<std::string>{t.zip(3)}; }, 1},
        {"Single, archive, SFTP", "Single", Shared, 2,
         [](const HeadDetailTest& t) { return std::vector<std::string>{t.zip(3)}; }, 1},
        {"Single, no archive, FTP", "Single", None, 1, [](const HeadDetailTest&) { return std::vector<std::string>{}; },
         0},
    };
    // The three orders are made once and reused by every case.
    makeOrders(3);
    int seq = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emptyExtract();
        // Cleared per case, so the delivered count below covers only this run.
        sql("DELETE FROM delivered");
        // None leaves FieldName4ZipFileName empty; PerRow sets SingleZipFile to "0", and every
        // other case sets it to "1".
        redefine({{"Seq", std::to_string(++seq)},
                  {"ExtractionMethod", c.method},
                  {"FieldName4ZipFileName", c.archive == None ? "" : "zname"},
                  {"SingleZipFile", c.archive == PerRow ? "0" : "1"}},
                 c.transfer == 1 ? ftpSettings() : sftpSettings());
        // Maps a bare name to its path on the chosen server. It captures c by value because
        // watchUploads stores it in the log callback.
        const auto remote = [this, c](const std::string& n) { return c.transfer == 1 ? ftpRemote(n) : sftpRemote(n); };
        // All six names any case could upload. Watching every one also catches an unexpected
        // upload.
        const std::vector<std::string> candidates{txt(1), txt(2), txt(3), zip(1), zip(2), zip(3)};
        // Removed first, so a file seen on the server was put there by this run.
        for (const auto& n : candidates) fs::remove(remote(n));
        appeared.clear();
        watchUploads(remote, candidates);
        const std::vector<std::string> expected = c.expected(*this);
        // The size check guards substr. For example, "a.zip" (size 5) passes, while ".zip" (size
        // 4) is not treated as an archive.
        const auto isArchive = [](const std::string& n) { return n.size() > 4 && n.substr(n.size() - 4) == ".zip"; };
        // An older archive of each name the case delivers lies in the folder first.
        for (const auto& n : expected)
            if (isArchive(n)) staleArchive(n);
        view.log.clear();

        clickTest();
        // The watcher is removed once the run is over, so appeared holds only what this run
        // produced.
        view.onLog = nullptr;

        ASSERT_TRUE(errorBoxes().empty()) << errorBoxes().front();
        // Compared as a sequence, so both the set of uploads and their order must match.
        EXPECT_EQ(appeared, expected);
        // Each uploaded copy must equal the file still in the extract folder.
        for (const auto& n : expected) EXPECT_EQ(readFile(remote(n)), outFile(n)) << n;
        // What arrives holds the orders' lines: each text file, packed or not, its own
        // order's, the one file of "Single" every order's.
        const bool single = std::string(c.method) == "Single";
        // For example, txt(2) yields block(2) under "Multiple", and block(1)+block(2)+block(3)
        // under "Single". Any other name yields a marker that no real content can equal.
        const auto orderText = [&](const std::string& file) {
            for (int i = 1; i <= 3; ++i)
                if (file == txt(i)) return single ? block(1) + block(2) + block(3) : block(i);
            return std::string("<not an order's file>");
        };
        for (const auto& n : expected) {
            SCOPED_TRACE(n);
            if (!isArchive(n)) {
                EXPECT_EQ(readFile(remote(n)), orderText(n));
                continue;
            }
            const auto entries = zipEntries(remote(n));
            // Only the shared archive of "Multiple" collects all three rows. Per-row archives and
            // the archive of "Single" hold one entry each.
            EXPECT_EQ(entries.size(), c.archive == Shared && !single ? 3u : 1u);
            for (const auto& e : entries) EXPECT_EQ(zipEntry(remote(n), e), orderText(e)) << e;
        }
        EXPECT_EQ(logged("Failed upload.."), 0);
        EXPECT_EQ(logged(c.transfer == 1 ? "run_HeadDetail : FTP upload.." : "run_HeadDetail : SFTP upload.."),
                  c.uploadLines);
        // "Single" runs the closing statement once, producing one delivered row; "Multiple"
        // produces three.
        EXPECT_EQ(delivered().size(), std::string(c.method) == "Single" ? 1u : 3u);
    }
}

TEST_F(HeadDetailDelivery, TwoRowsWithTheSameFileNameStopTheExportBeforeAnyUpload) {
    struct Case {
        const char* what;
        bool sharedArchive;
    } cases[] = {{"shared archive", true}, {"no archive", false}};
    makeOrders(2);
    // Every order now names the same text file, txt(9).
    sql("UPDATE orders SET fname = '" + txt(9) + "'");
    int seq = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emptyExtract();
        dialogs.clear();
        sql("DELETE FROM delivered");
        redefine({{"Seq", std::to_string(++seq)},
                  {"ExtractionMethod", "Multiple"},
                  {"FieldName4ZipFileName", c.sharedArchive ? "zname" : ""}},
                 ftpSettings());
        // Both possible remote results are removed first, so their absence after the run proves
        // nothing was sent.
        fs::remove(ftpRemote(zip(1)));
        fs::remove(ftpRemote(txt(9)));
        remember(ftpRemote(zip(1)));
        remember(ftpRemote(txt(9)));
        view.log.clear();

        clickTest();

        // Exactly one error box is expected, and nothing may be uploaded or delivered.
        ASSERT_EQ(errorBoxes().size(), 1u);
        EXPECT_EQ(errorBoxes()[0], "Pending rows 1 and 2 both name the file \"" + extract() + txt(9) +
                                       "\": the export stops before anything is uploaded.");
        // The first row's file is kept as written: the second row never opened it.
        EXPECT_EQ(outFile(txt(9)), crlf({"id;customer;fname", "1;Anna;" + txt(9), "line_no;item;qty", "1;Flour;4",
                                         "2;Yeast;10", "n_lines;total", "2;14"}));
        EXPECT_FALSE(parts().ABZip.hasOpenArchive());
        // No "Multiple File process.." line and no connection show that the export stopped before
        // its delivery step.
        EXPECT_EQ(logged("Multiple File process.."), 0);
        EXPECT_EQ(logged("Connection established"), 0);
        EXPECT_FALSE(fs::exists(ftpRemote(zip(1))));
        EXPECT_FALSE(fs::exists(ftpRemote(txt(9))));
        EXPECT_TRUE(delivered().empty());
    }
}

// A name is claimed when the row's text file is opened and again when the row is
// packed; a clash between the two stops the export as any repeated name does.
TEST_F(HeadDetailDelivery, TextFilesAndArchivesOfOneRunNeverShareAName) {
    // The prefix is applied to every name in this test, including the subfolders s1 and s2.
    const std::string p = prefix();
    struct Case {
        const char* what;
        std::vector<std::string> statements;  // on the orders, after the defaults
        std::optional<std::string> singleZipFile;
        bool sftp;
        std::string box;
        // Every file left under the extract folder, and the text file kept as written.
        std::vector<std::string> left;
        // Empty means no text file's content is checked.
        std::string keptFile;
    } cases[] = {
        {"Multiple, per-row archive named as its own row's text file",
         {"UPDATE orders SET fname = '" + zip(1) + "' WHERE id = 1"},
         "0",
         false,
         "Pending row 1 would twice name the file \"" + extract() + zip(1) + "\"",
         {zip(1)},
         zip(1)},
        {"Multiple, a later row's text file named as the shared archive",
         {"UPDATE orders SET fname = '" + zip(1) + "' WHERE id = 2"},
         "1",
         false,
         "Pending rows 1 and 2 both name the file \"" + extract() + zip(1) + "\"",
         {txt(1), zip(1)},
         ""},
        {"Multiple, per-row archives of two subfolders with one bare name, SFTP",
         {"UPDATE orders SET zname = CONCAT('" + p + "s', id, '/" + p + "Z')"},
         "0",
         true,
         "Pending rows 1 and 2 both upload a file named \"" + p + "Z.zip\"",
         {p + "s1/" + p + "Z.zip", txt(1), txt(2)},
         ""},
        // The entry of row 2 names the archive that row 1 started.
        {"Multiple, shared archive, text files of two subfolders with one bare name",
         {"UPDATE orders SET fname = CONCAT('" + p + "s', id, '/" + p + "o.txt')"},
         std::nullopt,
         false,
         "Pending rows 1 and 2 both put a file named \"" + p + "o.txt\" into the archive \"" + extract() + zip(1) +
             "\"",
         {p + "s1/" + p + "o.txt", zip(1)},
         ""},
    };
    // Every file under the extract folder, by its path inside it, sorted.
    const auto left = [this] {
        // Paths are made relative to extract() and sorted, so they compare with the case lists
        // regardless of traversal order.
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(extract()))
            if (e.is_regular_file()) files.push_back(fs::relative(e.path(), extract()).string());
        return sorted(files);
    };
    makeOrders(3);
    int seq = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all is used because the subfolders may hold files from the previous case.
        // create_directories then rebuilds extract() together with s1 and s2.
        fs::remove_all(extract());
        fs::create_directories(extract() + p + "s1");
        fs::create_directories(extract() + p + "s2");
        dialogs.clear();
        // Resets both columns for every order, undoing the previous case's statements.
        sql("UPDATE orders SET fname = CONCAT('" + p + "o', id, '.txt'), zname = CONCAT('" + p + "Z', id)");
        for (const auto& s : c.statements) sql(s);
        sql("DELETE FROM delivered");
        redefine({{"Seq", std::to_string(++seq)},
                  {"ExtractionMethod", "Multiple"},
                  {"FieldName4ZipFileName", "zname"},
                  {"SingleZipFile", c.singleZipFile}},
                 c.sftp ? sftpSettings() : SqlRow{});
        view.log.clear();

        clickTest();

        ASSERT_EQ(errorBoxes().size(), 1u);
        // Every clash produces the same closing phrase after its specific description.
        EXPECT_EQ(errorBoxes()[0], c.box + ": the export stops before anything is uploaded.");
        // Lists exactly what was written before the clash was found. For example, in the SFTP case
        // s2's archive was never made.
        EXPECT_EQ(left(), sorted(c.left));
        if (!c.keptFile.empty()) {
            EXPECT_EQ(outFile(c.keptFile), crlf({"id;customer;fname", "1;Anna;" + c.keptFile, "line_no;item;qty",
                                                 "1;Flour;4", "2;Yeast;10", "n_lines;total", "2;14"}));
        }
        EXPECT_EQ(logged("Multiple File process.."), 0);
        EXPECT_EQ(logged("Connection established"), 0);
        EXPECT_TRUE(delivered().empty());
    }
}

TEST_F(HeadDetailDelivery, NullFileNameStopsTheRunAtThatRow) {
    struct Case {
        const char* what;
        std::optional<std::string> singleZipFile;
    } cases[] = {{"shared archive", "1"}, {"per-row archives", "0"}};
    // Five orders, with row 3's file name NULL. Rows 4 and 5 must never be reached.
    makeOrders(5);
    sql("UPDATE orders SET fname = NULL WHERE id = 3");
    int seq = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emptyExtract();
        dialogs.clear();
        redefine({{"Seq", std::to_string(++seq)},
                  {"ExtractionMethod", "Multiple"},
                  {"FieldName4ZipFileName", "zname"},
                  {"SingleZipFile", c.singleZipFile}},
                 ftpSettings());
        for (int i = 1; i <= 5; ++i) {
            fs::remove(ftpRemote(zip(i)));
            remember(ftpRemote(zip(i)));
        }
        view.log.clear();

        clickTest();

        ASSERT_EQ(errorBoxes().size(), 1u);
        // The message only needs to mention NULL somewhere.
        EXPECT_NE(errorBoxes()[0].find("NULL"), std::string::npos) << errorBoxes()[0];
        // Stopped before row 3's variables were set.
        EXPECT_EQ(sessionValue("@oid"), "2");
        EXPECT_TRUE(exists(txt(1)));
        EXPECT_TRUE(exists(txt(2)));
        if (c.singleZipFile == "0") {
            // With per-row archives, rows 1 and 2 each finished their archive before row 3 failed.
            EXPECT_EQ(outFiles(), sorted(std::vector<std::string>{txt(1), txt(2), zip(1), zip(2)}));
            EXPECT_EQ(zipEntries(zipPath(2)), std::vector<std::string>{txt(2)});
        } else {
            EXPECT_EQ(outFiles(), sorted(std::vector<std::string>{txt(1), txt(2), zip(1)}));
            // Saved when the second row named it; the second row's entry was never written.
            EXPECT_EQ(zipEntries(zipPath(1)), std::vector<std::string>{txt(1)});
        }
        // Even when stopped mid-run with the shared archive in use, no archive is left open.
        EXPECT_FALSE(parts().ABZip.hasOpenArchive());
        // The delivery step never starts.
        EXPECT_EQ(logged("Multiple File process.."), 0);
        for (int i = 1; i <= 5; ++i) EXPECT_FALSE(fs::exists(ftpRemote(zip(i)))) << i;
        EXPECT_TRUE(delivered().empty());
    }
}

TEST_F(HeadDetailDelivery, RunAfterAFailedOneDeliversOnlyItsOwnFiles) {
    // A run stopped while its shared archive waited for the next row must leave
    // nothing behind for the next run's archive to pick up.
    makeOrders(3);
    // The first run fails at row 3, while rows 1 and 2 are already in the shared archive.
    sql("UPDATE orders SET fname = NULL WHERE id = 3");
    settings();
    // SingleZipFile is not set here.
    define({{"ExtractionMethod", "Multiple"}, {"FieldName4ZipFileName", "zname"}});
    clickTest();
    ASSERT_EQ(errorBoxes().size(), 1u);

    // The second run has valid names. Changing row 1's customer makes its new text file differ
    // from the one the failed run wrote.
    sql("UPDATE orders SET fname = '" + txt(3) + "' WHERE id = 3");
    sql("UPDATE orders SET customer = 'Anne' WHERE id = 1");
    clickTest();

    // dialogs is not cleared between the runs, so a count still at one means the second run raised
    // no new box.
    ASSERT_EQ(errorBoxes().size(), 1u) << errorBoxes().back();
    // Exactly three entries, with no duplicate or stale entry left over from the failed run.
    EXPECT_EQ(zipEntries(zipPath(1)), (std::vector<std::string>{txt(1), txt(2), txt(3)}));
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(zipEntry(zipPath(1), txt(i)), outFile(txt(i))) << i;
    // The archived txt(1) equals the new file, which contains Anne, so the archive holds the
    // second run's version.
    EXPECT_NE(outFile(txt(1)).find("1;Anne;"), std::string::npos);
}

TEST_F(HeadDetailDelivery, FailingSectionQueryStopsTheExport) {
    struct Case {
        const char* method;
        const char* section;
    } cases[] = {{"Single", "QueryHeader"},   {"Single", "QueryDetail"},   {"Single", "QueryFooter"},
                 {"Multiple", "QueryHeader"}, {"Multiple", "QueryDetail"}, {"Multiple", "QueryFooter"}};
    makeOrders(3);
    int seq = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.section);
        emptyExtract();
        dialogs.clear();
        // Picks the base query of the section under test.
        const std::string section = c.section;
        const std::string base = section == "QueryHeader"   ? kHeaderSql
                                 : section == "QueryDetail" ? kDetailSql
                                                            : kFooterSql;
        // The detail query is written out in full, with the condition placed before its ORDER BY.
        // Header and footer get the condition appended to their base text.
        const std::string failing = section == "QueryDetail"
                                        ? std::string(
                                              "SELECT line_no, item, qty FROM order_lines WHERE order_id = @oid "
                                              "AND ok_for(@oid) = 1 ORDER BY line_no")
                                        : base + " AND ok_for(@oid) = 1";
        // Only the chosen section is replaced; the other two keep their defaults.
        redefine({{"Seq", std::to_string(++seq)},
                  {"ExtractionMethod", c.method},
                  {"FieldName4ZipFileName", "zname"},
                  {"SingleZipFile", "0"},
                  {section, failing}},
                 ftpSettings());
        for (int i = 1; i <= 3; ++i) {
            fs::remove(ftpRemote(zip(i)));
            remember(ftpRemote(zip(i)));
        }
        view.log.clear();

        clickTest();

        ASSERT_EQ(errorBoxes().size(), 1u);
        // The message raised by ok_for must reach the error box.
        EXPECT_NE(errorBoxes()[0].find("section refused for order 3"), std::string::npos) << errorBoxes()[0];
        // Order 3's sections before the failing one were written.
        std::string partial;
        if (section != "QueryHeader") partial += crlf({"id;customer;fname", "3;Cleo;" + txt(3)});
        if (section == "QueryFooter") partial += crlf({"line_no;item;qty", "1;Item 3;3"});
        const std::string full1 = block(1), full2 = block(2);
        // "Single" writes every order into txt(1), so that one file ends with order 3's partial
        // text and no archive exists.
        if (std::string(c.method) == "Single") {
            EXPECT_EQ(outFiles(), std::vector<std::string>{txt(1)});
            EXPECT_EQ(outFile(txt(1)), full1 + full2 + partial);
            EXPECT_EQ(logged("Single File process.."), 0);
        } else {
            // "Multiple" archived rows 1 and 2. Order 3's text file holds only its partial text,
            // and it was never archived.
            EXPECT_EQ(outFiles(), sorted(std::vector<std::string>{txt(1), txt(2), txt(3), zip(1), zip(2)}));
            EXPECT_EQ(outFile(txt(1)), full1);
            EXPECT_EQ(outFile(txt(3)), partial);
            EXPECT_EQ(logged("Multiple File process.."), 0);
        }
        // No archive reached the server, and the closing statement recorded nothing.
        for (int i = 1; i <= 3; ++i) EXPECT_FALSE(fs::exists(ftpRemote(zip(i)))) << i;
        EXPECT_TRUE(delivered().empty());
    }
}

TEST_F(HeadDetailDelivery, PendingQueryWithoutRows) {
    struct Case {
        const char* method;
    } cases[] = {{"Single"}, {"Multiple"}};
    makeOrders(1);
    int seq = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        dialogs.clear();
        redefine({{"Seq", std::to_string(++seq)},
                  {"ExtractionMethod", c.method},
                  {"FieldName4ZipFileName", "zname"},
                  {"QueryPending", "SELECT id AS oid, customer, fname, zname FROM orders WHERE id < 0"},
                  {"QueryExecAfter", "INSERT INTO delivered (oid, customer) VALUES ('closing', 'ran')"}},
                 ftpSettings());
        view.log.clear();
        // Progress steps are cleared, so the check below sees only this run's reports.
        view.steps.clear();

        clickTest();

        EXPECT_TRUE(outFiles().empty());
        // An empty delivered table shows the closing statement did not run on an empty result.
        EXPECT_TRUE(delivered().empty());
        EXPECT_EQ(logged("Connection established"), 0);
        // "Single" treats an empty result as an error and logs nothing. "Multiple" logs one line,
        // reports the single step pair {0, 0}, and raises no box.
        if (std::string(c.method) == "Single") {
            ASSERT_EQ(errorBoxes().size(), 1u);
            EXPECT_NE(errorBoxes()[0].find("no row"), std::string::npos) << errorBoxes()[0];
            EXPECT_TRUE(view.log.empty());
        } else {
            EXPECT_TRUE(errorBoxes().empty());
            EXPECT_EQ(view.log, std::vector<std::string>{"Multiple File process.."});
            EXPECT_EQ(view.steps, (std::vector<std::pair<int, int>>{{0, 0}}));
        }
    }
}

TEST_F(HeadDetailDelivery, FailedUploadOrClosingStatementRunsNoClosingStatement) {
    enum Archive { Shared, PerRow, None };
    struct Case {
        const char* what;
        const char* method;
        Archive archive;
        int transfer;
        bool badPassword;
        // Makes QueryExecAfter two statements, the second writing to a table that does not exist.
        bool badClosing;
        std::vector<std::string> (*archivesLeft)(const HeadDetailTest&);
    } cases[] = {
        {"Multiple, shared archive, FTP refused", "Multiple", Shared, 1, true, false,
         [](const HeadDetailTest&) { return std::vector<std::string>{}; }},
        {"Multiple, shared archive, SFTP refused", "Multiple", Shared, 2, true, false,
         [](const HeadDetailTest&) { return std::vector<std::string>{}; }},
        // Archives made in the loop are no archive of the failed step: they stay.
        {"Multiple, per-row archives, FTP refused", "Multiple", PerRow, 1, true, false,
         [](const HeadDetailTest& t) {
             return std::vector<std::string>{t.zip(1), t.zip(2), t.zip(3)};
         }},
        {"Multiple, no archive, SFTP refused", "Multiple", None, 2, true, false,
         [](const HeadDetailTest&) { return std::vector<std::string>{}; }},
        {"Single, archive, FTP refused", "Single", Shared, 1, true, false,
         [](const HeadDetailTest&) { return std::vector<std::string>{}; }},
        {"Single, archive, SFTP refused", "Single", Shared, 2, true, false,
         [](const HeadDetailTest&) { return std::vector<std::string>{}; }},
        // Uploaded, then the closing statement fails: the archive is removed all the same.
        {"Single, archive uploaded, closing statement fails", "Single", Shared, 1, false, true,
         [](const HeadDetailTest&) { return std::vector<std::string>{}; }},
    };
    makeOrders(3);
    int seq = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emptyExtract();
        dialogs.clear();
        // The wrong password is passed to the server settings; an empty string keeps the normal
        // settings.
        const std::string password = c.badPassword ? "wrong password" : "";
        redefine({{"Seq", std::to_string(++seq)},
                  {"ExtractionMethod", c.method},
                  {"FieldName4ZipFileName", c.archive == None ? "" : "zname"},
                  {"SingleZipFile", c.archive == PerRow ? "0" : "1"},
                  {"QueryExecAfter", c.badClosing ? "INSERT INTO delivered (oid, customer) VALUES (@oid, @customer); "
                                                    "INSERT INTO no_such_table VALUES (1)"
                                                  : "INSERT INTO delivered (oid, customer) VALUES (@oid, @customer)"}},
                 c.transfer == 1 ? ftpSettings(password) : sftpSettings(password));
        // In this case the upload succeeds, so the remote zip(3) is remembered.
        if (c.badClosing) remember(ftpRemote(zip(3)));
        sql("DELETE FROM delivered");
        view.log.clear();

        clickTest();

        // A failed upload or closing statement is logged, not shown in a box.
        EXPECT_TRUE(errorBoxes().empty()) << errorBoxes().front();
        // The closing-statement failure is logged with the same line as a refused upload.
        EXPECT_EQ(logged("Failed upload.."), 1);
        // Text files stay: one for "Single" and three for "Multiple". Of the archives, only
        // per-row ones stay; the failed step's archive is removed.
        std::vector<std::string> expected{txt(1)};
        if (std::string(c.method) == "Multiple") expected = {txt(1), txt(2), txt(3)};
        for (const auto& a : c.archivesLeft(*this)) expected.push_back(a);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(outFiles(), expected);
        if (c.badClosing) {
            // The archive that reached the server stays there.
            EXPECT_TRUE(fs::exists(ftpRemote(zip(3))));
            // The first of its two statements ran before the second was refused.
            EXPECT_EQ(delivered(), std::vector<std::string>{"3/Cleo"});
        } else {
            EXPECT_TRUE(delivered().empty());
        }
    }
}

TEST_F(HeadDetailDelivery, NamesLeadingOutOfTheExtractFolderAreRefused) {
    struct Case {
        const char* what;
        const char* method;
        int row;  // the order whose value is changed
        const char* column;
        std::string value;
        // false means the refusal comes as an error box before delivery.
        bool guarded;  // refused inside the delivery step ("Failed upload..")
    } cases[] = {
        {"Single, file name with ..", "Single", 1, "fname", "../" + prefix() + "up.txt", false},
        {"Multiple, absolute file name in row 2", "Multiple", 2, "fname", (own / (prefix() + "abs.txt")).string(),
         false},
        {"Multiple, per-row archive name with ..", "Multiple", 2, "zname", "../" + prefix() + "upz", false},
        {"Single, archive name with ..", "Single", 3, "zname", "sub/../../" + prefix() + "upz", true},
    };
    makeOrders(3);
    settings();
    int seq = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emptyExtract();
        dialogs.clear();
        // Resets both columns for every order, so only this case's single change differs from the
        // defaults.
        sql("UPDATE orders SET fname = CONCAT('" + prefix() + "o', id, '.txt'), zname = CONCAT('" + prefix() +
            "Z', id)");
        // Changes one column of one order to the case's value.
        sql(std::string("UPDATE orders SET ") + c.column + " = '" + c.value + "' WHERE id = " + std::to_string(c.row));
        sql("DELETE FROM delivered");
        redefine({{"Seq", std::to_string(++seq)},
                  {"ExtractionMethod", c.method},
                  {"FieldName4ZipFileName", "zname"},
                  {"SingleZipFile", "0"}});
        view.log.clear();

        clickTest();

        // A name refused inside the delivery step shows up as a log line. Every other refusal is
        // one box whose text mentions the extract folder.
        if (c.guarded) {
            EXPECT_TRUE(errorBoxes().empty()) << errorBoxes().front();
            EXPECT_EQ(logged("Failed upload.."), 1);
        } else {
            ASSERT_EQ(errorBoxes().size(), 1u);
            EXPECT_NE(errorBoxes()[0].find("outside the extract folder"), std::string::npos) << errorBoxes()[0];
        }
        // strays() must return an empty list after both kinds of refusal.
        EXPECT_EQ(strays(), std::vector<std::string>{});
        // No refused run executes its closing statement.
        EXPECT_TRUE(delivered().empty());
    }
}

}  // namespace
}  // namespace norva::test
