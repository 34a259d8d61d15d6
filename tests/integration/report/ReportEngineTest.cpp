// The report engine on real servers: a definition's template printed into a PDF
// file, packed, uploaded and followed by its closing statement; the missing
// template question, the preview device, the output names and the failures.
#include "ExportTestBed.h"
#include "ScriptedReportUi.h"

namespace fs = std::filesystem;

namespace norva::test {
namespace {

// Builds a static text element at x with a fixed width of 60. It leaves kind at the element's
// default, unlike field(), which sets it.
ReportElement text(const std::string& label, double x = 0) {
    ReportElement e;
    e.text = label;
    e.x = x;
    e.width = 60;
    return e;
}

// Builds a data-bound element that prints column name of the given pipeline on each row, with a
// fixed width of 40.
ReportElement field(const std::string& pipeline, const std::string& name, double x = 0) {
    ReportElement e;
    e.kind = ReportElement::Kind::Field;
    e.pipeline = pipeline;
    e.field = name;
    e.x = x;
    e.width = 40;
    return e;
}

// A title, one detail line per pending row (id and name), a summary.
ReportTemplate ordersTemplate(const char* device = "PDF", bool printDialog = false) {
    // The page is 101.6 x 152.4 mm, which is 4 x 6 inches (101.6 / 25.4 = 4, 152.4 / 25.4 = 6),
    // with four quarter-inch margins. The designer test checks this same size against the main
    // window's empty report.
    ReportTemplate t;
    t.page = {101.6, 152.4, 6.35, 6.35, 6.35, 6.35};
    // DBQ1 must match the pipeline named by the detail fields below, or they would find no data.
    t.dataPipeline = "DBQ1";
    t.output.device = device;
    t.output.showPrintDialog = printDialog;
    // A zero-height line makes a horizontal rule under the heading. Its width of 88 fits inside
    // 101.6 - 6.35 - 6.35 = 88.9.
    ReportElement rule;
    rule.kind = ReportElement::Kind::Line;
    rule.y = 9;
    rule.width = 88;
    rule.height = 0;
    ReportElement heading = text("Pending orders");
    heading.fontSize = 14;
    heading.bold = true;
    heading.height = 8;
    // The bands are title (12 high), detail (6, one per pending row) and summary (8). An empty
    // third member gives a band no pipeline of its own; the header/detail test sets "DBQ3" there
    // instead.
    t.bands = {{ReportBand::Kind::Title, 12, "", {heading, rule}},
               {ReportBand::Kind::Detail, 6, "", {field("DBQ1", "id"), field("DBQ1", "name", 20)}},
               {ReportBand::Kind::Summary, 8, "", {text("End of list", 0)}}};
    return t;
}

class ReportEngine : public ExportTest {
protected:
    // The tables are created after the base SetUp, because it brings up the server state. onLog
    // keeps each log call whole in entries, so failedUpload() can match one entry that spans
    // several memo lines.
    void SetUp() override {
        ExportTest::SetUp();
        tables();
        view.onLog = [this](const std::string& entry) { entries.push_back(entry); };
    }
    // A fresh start for the next case of a table: server state and extract folder.
    void nextCase() {
        // Tearing down and setting up again resets server state between cases of one test, so each
        // case must call tables() or create its own. The extract folder is emptied entry by entry
        // because out itself stays. Dialogs, recorded windows and log entries are cleared so that
        // counts apply to this case only.
        ExportTest::TearDown();
        ExportTest::SetUp();
        for (const auto& e : fs::directory_iterator(out.path())) fs::remove_all(e.path());
        dialogs.clear();
        ui.windows.clear();
        entries.clear();
    }
    void tables() {
        // fname holds the output file name, zname the archive name, and name the text printed on
        // each detail line. delivered only receives the closing statement's rows.
        sql("CREATE TABLE pending (id INT, fname VARCHAR(200), zname VARCHAR(200), name VARCHAR(50))");
        sql("CREATE TABLE delivered (n INT)");
    }
    // Three pending rows; the archive is named by the last row.
    void pendingRows() {
        // Only row 1's fname and row 3's zname go through unique(). The PDF takes its name from
        // row 1 (see pdf()) and the archive from row 3. The third name adds a non-ASCII character,
        // which must survive into the PDF text.
        sql("INSERT INTO pending VALUES (1, '" + unique("orders.txt") +
            "', 'Z1', 'Ann'), (2, 'b.txt', 'Z2', 'Bob'),"
            " (3, 'c.txt', '" +
            unique("Z3") + "', 'Zo\u00eb')");
    }
    void defineReport(const SqlRow& extra = {}) {
        // The default definition has template "orders" (app/orders.rtm), a pending query ordered
        // by id, zname as the archive column, and a closing statement. That statement inserts into
        // delivered, so deliveries() counts exports that reached it.
        SqlRow row{{"ExtractEngine", "RBuilder"},
                   {"rtm_filename", "orders"},
                   {"QueryPending", "SELECT id, fname, zname, name FROM pending ORDER BY id"},
                   {"FieldName4ZipFileName", "zname"},
                   {"QueryExecAfter", "INSERT INTO delivered VALUES (1)"}};
        // Merges extra into the defaults. A known key has its value replaced in place, and an
        // unknown key is appended. For example, {"FieldName4ZipFileName", ""} blanks the archive
        // column instead of adding a second entry. A key repeated within extra keeps its last
        // value.
        for (const auto& c : extra) {
            auto it = std::find_if(row.begin(), row.end(), [&](const auto& r) { return r.first == c.first; });
            if (it != row.end())
                it->second = c.second;
            else
                row.push_back(c);
        }
        define(row);
    }
    void writeTemplate(const ReportTemplate& t, const std::string& name = "orders") {
        // Written beside the application as <name>.rtm, the path the designer test expects
        // rtm_filename "orders" to resolve to.
        t.save((app / (name + ".rtm")).string());
    }
    // The Test button with the scripted report windows bound.
    void run() {
        // Binds the scripted windows before each click, so report windows are recorded in
        // ui.windows instead of being shown.
        parts().ppReport.ui = &ui;
        clickTest();
    }
    // Each successful closing statement inserts one row, so this is the number of completed
    // deliveries.
    int deliveries() { return std::stoi(value("SELECT COUNT(*) FROM delivered")); }
    std::string pdfText(const fs::path& pdf) {
        std::string out;
        std::string quoted;
        // Applies shell single-quote escaping: each ' becomes '\'' (close, escaped quote, reopen).
        // For example, /x/it's.pdf becomes '/x/it'\''s.pdf'. The "-" argument makes pdftotext
        // write the text to stdout, which lands in out.
        for (char ch : pdf.string()) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        EXPECT_EQ(runCommand("pdftotext -layout '" + quoted + "' -", &out), 0);
        return out;
    }
    // The expected PDF name is row 1's fname, unique("orders.txt"), with its last extension
    // replaced by .pdf.
    std::string pdf() const { return unique("orders") + ".pdf"; }
    // The log entry (one call, perhaps several memo lines) that starts with "Failed upload..", or "".
    std::string failedUpload() const {
        // rfind(..., 0) == 0 is a starts-with test. A second match fails the test but still
        // overwrites found. The result is "" when nothing matched.
        std::string found;
        for (const auto& e : entries)
            if (e.rfind("Failed upload..", 0) == 0) {
                EXPECT_EQ(found, "") << "two failures logged";
                found = e;
            }
        return found;
    }

    // Records the windows across runs within one test; the designer test relies on this when it
    // expects two windows after two runs.
    ScriptedReportUi ui;
    std::vector<std::string> entries;  // log entries as the runner wrote them
};

TEST_F(ReportEngine, PdfTemplateIsPrintedPackedUploadedAndClosed) {
    pendingRows();
    defineReport();
    settings(ftpSettings());
    writeTemplate(ordersTemplate());
    // Printing ends on row 3, so the archive takes row 3's zname.
    const std::string zip = unique("Z3") + ".zip";  // the row on which printing ended
    // With an archive of this name already present, the checks below still expect one archive
    // holding only this PDF and matching the uploaded copy.
    staleArchive(zip);
    run();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
    // Only the progress window, which saw the one page written.
    ASSERT_EQ(ui.windows.size(), 1u);
    EXPECT_EQ(ui.windows[0].kind, ReportWindow::Kind::Progress);
    EXPECT_EQ(ui.windows[0].pages, 1u);

    EXPECT_EQ(outFiles(), (std::vector<std::string>{zip, pdf()}));
    EXPECT_EQ(outFile(pdf()).substr(0, 5), "%PDF-");
    const std::string shown = pdfText(out / pdf());
    for (const char* expected : {"Pending orders", "1", "Ann", "2", "Bob", "3", "Zo\u00eb", "End of list"})
        EXPECT_NE(shown.find(expected), std::string::npos) << expected << " in\n" << shown;
    // Detail lines follow the query's ORDER BY id, so Ann (id 1) prints before Bob (id 2).
    EXPECT_LT(shown.find("Ann"), shown.find("Bob"));
    EXPECT_EQ(zipEntries(out / zip), std::vector<std::string>{pdf()});

    remember(ftpRemote(zip));
    EXPECT_EQ(readFile(ftpRemote(zip)), outFile(zip));
    EXPECT_EQ(deliveries(), 1);
    const auto log = logLines();
    ASSERT_FALSE(log.empty());
    // The first log line shows which branch ran: with an archive or without.
    EXPECT_EQ(log[0], "Zip file process...");
    EXPECT_EQ(logged("run_singlefile : FTP upload.."), 1);
    EXPECT_EQ(failedUpload(), "");
    // The pipelines never close the queries; pending ends on its last row.
    EXPECT_TRUE(parts().qPending.active());
    EXPECT_EQ(parts().qPending.recNo(), 3);
}

TEST_F(ReportEngine, PdfItselfGoesUpWithoutArchive) {
    // Exercises both transfer kinds: ftpEnable 1 uploads by FTP and 2 by SFTP. Each case names the
    // log line its upload must write.
    const struct {
        const char* what;
        int ftpEnable;
        const char* uploadLine;
    } cases[] = {{"FTP", 1, "run_singlefile : FTP upload.."}, {"SFTP", 2, "run_singlefile : SFTP upload.."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // nextCase() drops the tables, so they are created and filled again for each case.
        nextCase();
        tables();
        pendingRows();
        // A blank archive column selects the branch that uploads the PDF itself, with no archive
        // in the extract folder.
        defineReport({{"FieldName4ZipFileName", ""}});
        settings(c.ftpEnable == 1 ? ftpSettings() : sftpSettings());
        writeTemplate(ordersTemplate());
        run();
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
        EXPECT_EQ(outFiles(), std::vector<std::string>{pdf()});
        const std::string remote = c.ftpEnable == 1 ? ftpRemote(pdf()) : sftpRemote(pdf());
        remember(remote);
        EXPECT_EQ(readFile(remote), outFile(pdf()));
        EXPECT_EQ(logLines().at(0), "Without Zip file process...");
        EXPECT_EQ(logged(c.uploadLine), 1);
        EXPECT_EQ(failedUpload(), "");
        EXPECT_EQ(deliveries(), 1);
    }
}

TEST_F(ReportEngine, OutputNameLosesOnlyTheLastExtension) {
    // Only the last extension of fname is replaced. 'a.b.txt' gives a.b.pdf, a name without one
    // gives a.pdf, and '.txt' gives .pdf. A DECIMAL 12.50 is read as the text "12.50", so ".50"
    // counts as its extension and the result is 12.pdf.
    const struct {
        const char* type;
        const char* value;
        const char* pdf;
    } cases[] = {{"VARCHAR(50)", "'a.txt'", "a.pdf"}, {"VARCHAR(50)", "'a.b.txt'", "a.b.pdf"},
                 {"VARCHAR(50)", "'a'", "a.pdf"},     {"VARCHAR(50)", "'.txt'", ".pdf"},
                 {"INT", "123", "123.pdf"},           {"DECIMAL(6,2)", "12.50", "12.pdf"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        nextCase();
        // Each case creates pending itself, with fname of the case's column type and a fixed zname
        // of 'zz'.
        sql(std::string("CREATE TABLE pending (id INT, fname ") + c.type + ", zname VARCHAR(20), name VARCHAR(20))");
        sql("CREATE TABLE delivered (n INT)");
        sql(std::string("INSERT INTO pending VALUES (1, ") + c.value + ", 'zz', 'Ann')");
        // No upload: the archive is made and the closing statement runs.
        defineReport();
        settings();
        writeTemplate(ordersTemplate());
        run();
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
        EXPECT_EQ(outFiles(), (std::vector<std::string>{c.pdf, "zz.zip"}));
        EXPECT_EQ(zipEntries(out / "zz.zip"), std::vector<std::string>{c.pdf});
        EXPECT_EQ(logLines().at(0), "Zip file process...");
        EXPECT_EQ(failedUpload(), "");
        EXPECT_EQ(deliveries(), 1);
    }
}

TEST_F(ReportEngine, NameLeadingOutOfTheExtractFolderIsRefused) {
    // The name would put the PDF one folder above the extract folder. The export must refuse it
    // with a box, write nothing there or elsewhere (strays), and skip the closing statement.
    sql("INSERT INTO pending VALUES (1, '../escape.txt', 'z', 'Ann')");
    defineReport();
    settings();
    writeTemplate(ordersTemplate());
    run();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_NE(dialogs.boxes()[0].text.find("leads outside the extract folder"), std::string::npos)
        << dialogs.boxes()[0].text;
    EXPECT_TRUE(outFiles().empty());
    EXPECT_EQ(strays(), std::vector<std::string>{});
    EXPECT_EQ(deliveries(), 0);
}

TEST_F(ReportEngine, MissingTemplateCancelledDoesNothingAndTheLoopGoesOn) {
    pendingRows();
    // The loop query yields two rows, so the missing-template question is asked once per row.
    // Cancelling the first must not end the loop.
    defineReport({{"QueryLoop", "SELECT 1 AS n UNION ALL SELECT 2"}});
    settings(ftpSettings());
    dialogs.script({Dialogs::Answer::Cancel, Dialogs::Answer::Cancel});
    run();
    // The question ends with the extract folder plus the output name without its extension, not
    // the template's path.
    const std::string question = "Report format does not exist.\r\nCreate format?\r\n" + extract() + unique("orders");
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    for (const Box& b : dialogs.boxes()) {
        EXPECT_EQ(b.kind, Box::Kind::Confirm);
        EXPECT_EQ(b.caption, "Confirm");
        EXPECT_EQ(b.text, question);
    }
    EXPECT_TRUE(ui.windows.empty());
    EXPECT_TRUE(outFiles().empty());
    EXPECT_TRUE(logLines().empty());
    // Cancel creates no template, so a later run would ask again.
    EXPECT_FALSE(fs::exists(app / "orders.rtm"));
    EXPECT_EQ(deliveries(), 0);
}

TEST_F(ReportEngine, MissingTemplateOkOpensTheDesignerWhoseTemplateTheNextExportUses) {
    pendingRows();
    defineReport();
    settings(ftpSettings());
    dialogs.script({Dialogs::Answer::Ok});
    ReportTemplate shown;
    // The designer callback records the layout it was handed, then saves the orders template in
    // its place. The second run below must print from that file.
    ui.onDesigner = [&](Report& report) {
        shown = report.layout;
        report.layout = ordersTemplate();
        report.saveToFile();
    };
    run();
    ASSERT_EQ(ui.windows.size(), 1u);
    EXPECT_EQ(ui.windows[0].kind, ReportWindow::Kind::Designer);
    EXPECT_EQ(ui.windows[0].templateFileName, (app / "orders.rtm").string());
    // Before any template in this run: the main window's empty 4 x 6 inch report.
    EXPECT_TRUE(shown.bands.empty());
    EXPECT_DOUBLE_EQ(shown.page.width, 101.6);
    EXPECT_DOUBLE_EQ(shown.page.height, 152.4);
    EXPECT_EQ(shown.output.device, "Screen");
    EXPECT_TRUE(outFiles().empty());
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(deliveries(), 0);

    // The template now exists, so the second run asks nothing and goes straight to printing.
    dialogs.clear();
    run();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
    ASSERT_EQ(ui.windows.size(), 2u);  // the designer of the first export, then this print's progress
    EXPECT_EQ(ui.windows[1].kind, ReportWindow::Kind::Progress);
    EXPECT_TRUE(exists(pdf()));
    remember(ftpRemote(unique("Z3") + ".zip"));
    EXPECT_EQ(deliveries(), 1);
}

TEST_F(ReportEngine, ScreenDeviceShowsThePreviewAndWithoutAFileNothingIsDelivered) {
    // Covers both the archive branch and the PDF-itself branch. The preview writes no file either
    // way, so neither branch may deliver.
    const struct {
        const char* zipColumn;
        const char* firstLine;
    } cases[] = {{"zname", "Zip file process..."}, {"", "Without Zip file process..."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstLine);
        nextCase();
        tables();
        pendingRows();
        defineReport({{"FieldName4ZipFileName", c.zipColumn}});
        settings();  // no upload: only the missing file can stop the closing statement
        // A template that stores no device previews.
        writeFile(app / "orders.rtm", R"({"format": "NorvaReportTemplate", "bands": [{"type": "detail",
                  "elements": [{"type": "field", "pipeline": "DBQ1", "field": "name"}]}]})");
        run();
        ASSERT_EQ(ui.windows.size(), 1u);
        EXPECT_EQ(ui.windows[0].kind, ReportWindow::Kind::Preview);
        // The preview still carries the path the PDF would have taken.
        EXPECT_EQ(ui.windows[0].textFileName, extract() + pdf());
        EXPECT_EQ(ui.windows[0].pages, 1u);
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
        EXPECT_TRUE(outFiles().empty());
        EXPECT_EQ(logLines().at(0), c.firstLine);
        const std::string failed = failedUpload();
        // The entry starts with "Failed upload..", then on the next memo line the reason, which
        // names the PDF that was never written.
        EXPECT_EQ(failed.rfind("Failed upload..\n", 0), 0u) << failed;
        EXPECT_NE(failed.find(pdf()), std::string::npos) << failed;
        EXPECT_EQ(deliveries(), 0);
    }
}

TEST_F(ReportEngine, PrintingToFileFromThePreviewDelivers) {
    pendingRows();
    defineReport({{"FieldName4ZipFileName", ""}});
    settings();
    writeTemplate(ordersTemplate("Screen"));
    bool allowed = false;
    // Printing to file from the preview must be allowed, and writing the PDF there counts as this
    // export's print, so the closing statement runs.
    ui.onPreview = [&](Report& report, const ReportPages& pages) {
        allowed = report.AllowPrintToFile();
        report.printToFile(pages);
    };
    run();
    EXPECT_TRUE(allowed);
    EXPECT_EQ(outFiles(), std::vector<std::string>{pdf()});
    EXPECT_NE(pdfText(out / pdf()).find("Bob"), std::string::npos);
    EXPECT_EQ(failedUpload(), "");
    EXPECT_EQ(deliveries(), 1);
}

TEST_F(ReportEngine, PrintDialogComesFirstAndCancelWritesNothing) {
    pendingRows();
    defineReport({{"FieldName4ZipFileName", ""}});
    settings();
    writeTemplate(ordersTemplate("PDF", true));
    // false answers the print dialog with Cancel, so no PDF is written and the missing file is
    // logged as a failed upload.
    ui.printDialogAnswer = false;
    run();
    ASSERT_EQ(ui.windows.size(), 1u);
    EXPECT_EQ(ui.windows[0].kind, ReportWindow::Kind::PrintDialog);
    EXPECT_EQ(ui.windows[0].textFileName, extract() + pdf());
    EXPECT_TRUE(outFiles().empty());
    EXPECT_NE(failedUpload(), "");
    EXPECT_EQ(deliveries(), 0);

    // The second run answers the dialog with OK. It must write the PDF and deliver it, even though
    // the first run failed with the same definition.
    ui.printDialogAnswer = true;
    view.log.clear();
    run();
    EXPECT_EQ(outFiles(), std::vector<std::string>{pdf()});
    EXPECT_EQ(deliveries(), 1);
}

TEST_F(ReportEngine, PendingQueryWithoutRowsStopsBeforeTheTemplateIsLookedFor) {
    // With no pending rows, the export fails on the first row's fname. The error box comes before
    // the template is looked for, so the absent orders.rtm raises no question.
    defineReport();  // no template either: no question may come
    settings(ftpSettings());
    run();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
    EXPECT_NE(dialogs.boxes()[0].text.find("fname"), std::string::npos) << dialogs.boxes()[0].text;
    EXPECT_TRUE(ui.windows.empty());
    EXPECT_TRUE(outFiles().empty());
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(deliveries(), 0);
}

TEST_F(ReportEngine, UserVariablesComeFromTheLoopRow) {
    // Each loop row sets @cust from the loop column before the pending query runs. SetVar1 names
    // "cust" while the column is aliased Cust, and the test expects them to match. The doubled
    // quote in 'it''s' yields it's, so the file names and PDF text keep the quote.
    defineReport({{"QueryLoop", "SELECT 'c1' AS Cust UNION ALL SELECT 'it''s'"},
                  {"SetVar1", "cust"},
                  {"QueryPending", "SELECT 1 AS id, CONCAT('" + unique("") +
                                       "', @cust, '.txt') AS fname, "
                                       "@cust AS name"},
                  {"FieldName4ZipFileName", ""}});
    settings();
    writeTemplate(ordersTemplate());
    run();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
    EXPECT_EQ(outFiles(), (std::vector<std::string>{unique("c1.pdf"), unique("it's.pdf")}));
    EXPECT_NE(pdfText(out / unique("c1.pdf")).find("c1"), std::string::npos);
    EXPECT_NE(pdfText(out / unique("it's.pdf")).find("it's"), std::string::npos);
    // Two loop rows give two printed, delivered files and two closing statements.
    EXPECT_EQ(deliveries(), 2);
}

TEST_F(ReportEngine, LoopRowWithoutTheValueStopsTheExport) {
    const struct {
        const char* loop;
        const char* message;
    } cases[] = {{"SELECT 'one' AS first, NULL AS cust", "field 'cust' is NULL and has no text"},
                 {"SELECT 'one' AS first, 'c1' AS other", "Field 'cust' not found"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loop);
        nextCase();
        tables();
        // The variable before it is set, the failing one keeps its old value.
        defineReport({{"QueryLoop", c.loop},
                      {"SetVar1", "first"},
                      {"SetVar2", "cust"},
                      {"QueryPending", "SELECT 1 AS id, '" + unique("x.txt") + "' AS fname"},
                      {"FieldName4ZipFileName", ""}});
        settings();
        writeTemplate(ordersTemplate());
        // Both variables are preset, so the check below can tell a variable that was set from one
        // that kept its old value.
        parts().Mysql.execute("SET @first = 'stale', @cust = 'stale'");
        run();
        // MySQL user variables belong to the session, so they are read back on the same
        // connection, parts().Mysql.
        MysqlQuery vars(parts().Mysql, "vars");
        vars.setSQL("SELECT @first, @cust");
        vars.open();
        // SetVar1 was applied before SetVar2 failed, so @first holds 'one' while @cust stays
        // 'stale'.
        EXPECT_EQ(vars.field(0).asString(), "one");
        EXPECT_EQ(vars.field(1).asString(), "stale");
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_NE(dialogs.boxes()[0].text.find(c.message), std::string::npos) << dialogs.boxes()[0].text;
        EXPECT_TRUE(outFiles().empty());
        EXPECT_EQ(deliveries(), 0);
    }
}

TEST_F(ReportEngine, UserVariableWithoutLoopQueryIsAClearError) {
    // The first definition leaves its loop query open past its last row.
    defineReport({{"QueryLoop", "SELECT 'c1' AS cust"},
                  {"QueryPending", "SELECT 1 AS id, '" + unique("first.txt") + "' AS fname, 'x' AS name"},
                  {"FieldName4ZipFileName", ""}});
    // The second definition names a loop value but has no QueryLoop. It must not take cust from
    // the first definition's leftover loop query.
    defineReport({{"SetVar1", "cust"},
                  {"QueryPending", "SELECT 1 AS id, '" + unique("second.txt") + "' AS fname, 'x' AS name"},
                  {"FieldName4ZipFileName", ""}});
    settings();
    writeTemplate(ordersTemplate());
    view.autoBox = true;
    // autoTick() runs every definition in turn instead of the Test button, so the scripted windows
    // are bound here directly.
    parts().ppReport.ui = &ui;
    autoTick();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text,
              "SetVar1 names the loop value \"cust\", but this definition has no loop query (QueryLoop)");
    // Only the first definition prints and delivers; the second stops at its error box.
    EXPECT_EQ(outFiles(), std::vector<std::string>{unique("first.pdf")});
    EXPECT_EQ(deliveries(), 1);
}

TEST_F(ReportEngine, FailingClosingStatementIsLoggedAndTheArchiveDeleted) {
    pendingRows();
    // The closing statement names a table that does not exist, so it fails after the upload has
    // already happened.
    defineReport({{"QueryExecAfter", "INSERT INTO nosuch VALUES (1)"}});
    settings(ftpSettings());
    writeTemplate(ordersTemplate());
    run();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
    const std::string zip = unique("Z3") + ".zip";
    remember(ftpRemote(zip));
    EXPECT_EQ(outFiles(), std::vector<std::string>{pdf()});  // archive gone, PDF kept
    EXPECT_TRUE(fs::exists(ftpRemote(zip)));                 // the uploaded copy stays
    // The MySQL error names the table with the database prefix. It follows "Failed upload.."
    // within the same log entry.
    EXPECT_EQ(failedUpload(), "Failed upload..\nTable '" + db + ".nosuch' doesn't exist");
    // One log entry, shown as two memo lines.
    EXPECT_EQ(logged("Failed upload.."), 1);
    EXPECT_EQ(logged("Table '" + db + ".nosuch' doesn't exist"), 1);
}

TEST_F(ReportEngine, FileThatIsNoTemplateStopsTheExport) {
    pendingRows();
    defineReport();
    settings();
    // The file exists but is not in the template format, so the export stops with a box instead of
    // asking to create a template.
    writeFile(app / "orders.rtm", "object ppReport: TppReport\n");
    run();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, "File \"" + (app / "orders.rtm").string() + "\" is not a report template.");
    EXPECT_TRUE(outFiles().empty());
    EXPECT_EQ(deliveries(), 0);
}

TEST_F(ReportEngine, HeaderAndDetailPipelinesAndWhatABlankQueryLeaves) {
    sql("INSERT INTO pending VALUES (1, '" + unique("one.txt") + "', 'z', 'Ann')");
    ReportTemplate t = ordersTemplate();
    // The title prints DBQ2 (QueryHeader) once. The detail band iterates its own DBQ3
    // (QueryDetail), so each line prints once, in query order.
    t.bands = {{ReportBand::Kind::Title, 8, "", {field("DBQ2", "heading")}},
               {ReportBand::Kind::Detail, 6, "DBQ3", {field("DBQ3", "line")}}};
    writeTemplate(t);
    defineReport({{"QueryHeader", "SELECT 'Head one' AS heading"},
                  {"QueryDetail", "SELECT 'line A' AS line UNION ALL SELECT 'line B'"},
                  {"FieldName4ZipFileName", ""}});
    defineReport({{"QueryPending", "SELECT 2 AS id, '" + unique("two.txt") + "' AS fname"},
                  {"QueryHeader", " \r\n"},
                  {"QueryDetail", "SELECT 'line C' AS line"},
                  {"FieldName4ZipFileName", ""}});
    settings();
    view.autoBox = true;
    parts().ppReport.ui = &ui;
    autoTick();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
    const std::string one = pdfText(out / unique("one.pdf"));
    EXPECT_NE(one.find("Head one"), std::string::npos) << one;
    EXPECT_LT(one.find("line A"), one.find("line B")) << one;
    const std::string two = pdfText(out / unique("two.pdf"));
    EXPECT_NE(two.find("Head one"), std::string::npos) << two;  // qHeader from the export before
    EXPECT_NE(two.find("line C"), std::string::npos) << two;
    EXPECT_EQ(deliveries(), 2);
}

// No stale data is delivered: with an older PDF of the export's name in the
// extract folder, only a file this print wrote at that name is packed and sent.
TEST_F(ReportEngine, OnlyThePdfThisPrintWroteAtItsNameIsDelivered) {
    enum class Outcome { FailedUpload, PrintError };
    // Each case either writes no PDF at the export's name (FailedUpload) or breaks off the print
    // (PrintError). The loops run the four cases under both archive modes and both transfer kinds,
    // 16 runs in all.
    const struct {
        const char* what;
        const char* device;
        bool dialog;
        std::function<void(ScriptedReportUi&, const fs::path& elsewhere)> script;
        Outcome outcome;
        const char* message;
    } cases[] = {
        {"print dialog cancelled", "PDF", true,
         [](ScriptedReportUi& u, const fs::path&) { u.printDialogAnswer = false; }, Outcome::FailedUpload,
         "was not printed"},
        {"preview closed without printing", "Screen", false, [](ScriptedReportUi&, const fs::path&) {},
         Outcome::FailedUpload, "was not printed"},
        {"print dialog sends the file to another folder", "PDF", true,
         [](ScriptedReportUi& u, const fs::path& elsewhere) {
             // The dialog redirects the output to another folder. A PDF written there is not this
             // export's file and must not be sent.
             u.onPrintDialog = [elsewhere](Report& r) { r.TextFileName() = elsewhere.string(); };
         },
         Outcome::FailedUpload, "only the file of this export's name is delivered"},
        {"Cancel in the progress window", "PDF", false,
         [](ScriptedReportUi& u, const fs::path&) { u.cancelAtPage = 1; }, Outcome::PrintError, "cancelled"},
    };
    for (const char* zipColumn : {"zname", ""})
        for (int ftpEnable : {1, 2})
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (*zipColumn ? ", archive" : ", PDF itself") +
                             (ftpEnable == 1 ? ", FTP" : ", SFTP"));
                nextCase();
                // Callbacks and answers from the previous case would otherwise carry over into
                // this one.
                ui = {};
                tables();
                pendingRows();
                defineReport({{"FieldName4ZipFileName", zipColumn}});
                settings(ftpEnable == 1 ? ftpSettings() : sftpSettings());
                writeTemplate(ordersTemplate(c.device, c.dialog));
                // An older PDF sits at the expected name. It must stay untouched when nothing was
                // printed, and be removed when the print is cancelled part-way.
                const std::string older = "%PDF-1.4 an older report of this name";
                writeFile(out / pdf(), older);
                TempDir elsewhere("norva-elsewhere");
                c.script(ui, elsewhere / pdf());
                run();

                const std::string zip = unique("Z3") + ".zip";
                const std::string sent = *zipColumn ? zip : pdf();
                const fs::path remote = ftpEnable == 1 ? ftpRemote(sent) : sftpRemote(sent);
                remember(remote);
                EXPECT_FALSE(fs::exists(remote)) << "delivered";
                EXPECT_FALSE(exists(zip));
                EXPECT_EQ(deliveries(), 0);
                if (c.outcome == Outcome::FailedUpload) {
                    const std::string failed = failedUpload();
                    EXPECT_EQ(failed.rfind("Failed upload..\n", 0), 0u) << failed;
                    EXPECT_NE(failed.find(c.message), std::string::npos) << failed;
                    EXPECT_NE(failed.find(extract() + pdf()), std::string::npos) << failed;
                    EXPECT_EQ(outFile(pdf()), older);  // left as it was
                } else {
                    // An error of printing: the Test action's box, and no packing step at all.
                    ASSERT_EQ(errorBoxes().size(), 1u);
                    EXPECT_NE(errorBoxes()[0].find(c.message), std::string::npos) << errorBoxes()[0];
                    EXPECT_EQ(failedUpload(), "");
                    EXPECT_EQ(logged("Zip file process..."), 0);
                    EXPECT_FALSE(exists(pdf()));  // the unfinished file is gone
                }
            }
}

TEST_F(ReportEngine, ThePrintDialogsPageRangeIsTheFileDelivered) {
    sql("INSERT INTO pending VALUES (1, '" + unique("orders.txt") + "', 'Z1', 'Ann')");
    // Rows 2 to 60 make the report run past one page. Only row 1 has a real name and the unique
    // output name, so its Ann line is on page 1.
    for (int i = 2; i <= 60; ++i)
        sql("INSERT INTO pending VALUES (" + std::to_string(i) + ", 'x', 'Z', 'row" + std::to_string(i) + "')");
    defineReport({{"FieldName4ZipFileName", ""}});
    settings(ftpSettings());
    writeTemplate(ordersTemplate("PDF", true));
    // The dialog's range must shape the delivered file: two pages, with page 1 and its Ann line
    // left out.
    ui.onPrintDialog = [](Report& r) { r.printRange = {2, 3, 1}; };
    run();
    remember(ftpRemote(pdf()));
    ASSERT_TRUE(fs::exists(ftpRemote(pdf())));
    std::string info;
    runCommand("pdfinfo '" + ftpRemote(pdf()).string() + "'", &info);
    // pdfinfo pads the page count, so the exact spacing is part of the match.
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    const std::string shown = pdfText(ftpRemote(pdf()));
    EXPECT_EQ(shown.find("Ann"), std::string::npos);  // page 1 is not in the range
    EXPECT_EQ(deliveries(), 1);
}

}  // namespace
}  // namespace norva::test
