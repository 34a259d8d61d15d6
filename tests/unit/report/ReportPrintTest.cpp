// Laying out and printing a report over real datasets (SQLite): detail rows,
// page breaks, the rows walked, and what each device does.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/dataset/SqliteConnection.h"
#include "platform/dataset/SqliteQuery.h"
#include "platform/report/Report.h"

namespace norva {
namespace {

using test::TempDir;

// Records each window the report asks for instead of showing it: it counts previews, print dialogs
// and designers and keeps the page count of the last preview. dialogAnswer is what printDialog
// returns, and false stops the print without any file being written.
struct Calls : ReportUi {
    int previews = 0, dialogs = 0, designers = 0;
    std::size_t previewPages = 0;
    bool dialogAnswer = true;
    void preview(Report&, const ReportPages& pages) override {
        ++previews;
        previewPages = pages.pages.size();
    }
    bool printDialog(Report&) override {
        ++dialogs;
        return dialogAnswer;
    }
    void designer(Report&) override { ++designers; }
};

// Only the text and the horizontal offset are set. These tests compare texts and band positions,
// so the box size keeps the ReportElement defaults.
ReportElement label(const std::string& text, double x = 0) {
    ReportElement e;
    e.text = text;
    e.x = x;
    return e;
}

// The pipeline name is not checked here. A name the report does not know, such as DBQ9, only fails
// when the report is rendered.
ReportElement field(const std::string& pipeline, const std::string& name, double x = 0) {
    ReportElement e;
    e.kind = ReportElement::Kind::Field;
    e.pipeline = pipeline;
    e.field = name;
    e.x = x;
    return e;
}

// The texts on one laid-out page, in order.
std::vector<std::string> texts(const ReportPage& page) {
    // Items with no text are skipped, so the result lists only printed strings in the order the
    // layout placed them.
    std::vector<std::string> out;
    for (const PageItem& i : page.items)
        if (!i.text.isEmpty()) out.push_back(i.text.toStdString());
    return out;
}

class ReportPrint : public ::testing::Test {
protected:
    // forceCreate is set before the first execute so that the table can be created. The query is
    // left closed here; render opens it. The ui points at calls, so previews and dialogs reach the
    // recorder instead of a real window.
    void SetUp() override {
        db.forceCreate = true;
        db.execute("CREATE TABLE t (id INTEGER, name TEXT)");
        rows(7);
        query.setSQL("SELECT id, name FROM t ORDER BY id");
        report.layout.dataPipeline = "DBQ1";
        report.ui = &calls;
    }
    // Deleting first lets a test call this again with another count, e.g. 0 for an empty report.
    // The rows get ids 1..n and the names "name 1".."name n".
    void rows(int n) {
        db.execute("DELETE FROM t");
        for (int i = 1; i <= n; ++i)
            db.execute("INSERT INTO t VALUES (?, ?)", {std::to_string(i), "name " + std::to_string(i)});
    }
    // 50 mm page, 5 mm margins, 5 mm page header and footer: three 10 mm rows a page.
    void pagedLayout() {
        // The page is 80 x 50 mm. 50 minus two 5 mm margins leaves 40 mm, and the 5 mm header and
        // footer leave 30 mm of body. Seven 10 mm rows therefore fill pages of 3, 3 and 1 rows.
        // Title and Summary have height 0, yet their labels still print.
        report.layout.page = {80, 50, 5, 5, 5, 5};
        report.layout.bands = {
            {ReportBand::Kind::PageHeader, 5, "", {label("head")}},
            {ReportBand::Kind::Title, 0, "", {label("title")}},
            {ReportBand::Kind::Detail, 10, "", {field("DBQ1", "name")}},
            {ReportBand::Kind::Summary, 0, "", {label("summary")}},
            {ReportBand::Kind::PageFooter, 5, "", {label("foot")}},
        };
    }
    // -layout keeps the text roughly in page order. A failing pdftotext shows up as a test
    // failure.
    std::string pdfText(const std::string& file) {
        std::string out;
        EXPECT_EQ(test::runCommand("pdftotext -layout '" + file + "' -", &out), 0);
        return out;
    }

    // Members are built in declaration order. The directory comes before the database file inside
    // it, the queries before the pipelines that wrap them, and the pipelines before the report
    // that takes their addresses.
    TempDir dir{"norva-report"};
    SqliteConnection db{(dir / "data.db").string()};
    SqliteQuery query{db, "qPending"};
    SqliteQuery other{db, "qHeader"};
    DataPipeline DBQ1{"DBQ1", query};
    DataPipeline DBQ2{"DBQ2", other};
    Calls calls;
    Report report{ReportTemplate{}, {&DBQ1, &DBQ2}};
};

// On page 0, item 2 is "name 1" at 5 mm margin + 5 mm header = 10. Item 5 is "foot" at 50 − 5 − 5
// = 40. The zero-height title takes no vertical room.
TEST_F(ReportPrint, DetailRowsBreakIntoPagesWithHeadersAndFooters) {
    pagedLayout();
    const ReportPages pages = report.render();
    ASSERT_EQ(pages.pages.size(), 3u);
    using V = std::vector<std::string>;
    EXPECT_EQ(texts(pages.pages[0]), (V{"head", "title", "name 1", "name 2", "name 3", "foot"}));
    EXPECT_EQ(texts(pages.pages[1]), (V{"head", "name 4", "name 5", "name 6", "foot"}));
    EXPECT_EQ(texts(pages.pages[2]), (V{"head", "name 7", "summary", "foot"}));
    // Bands sit below the top margin and the page header; footers at the page's foot.
    EXPECT_DOUBLE_EQ(pages.pages[0].items[2].rect.top(), 10);
    EXPECT_DOUBLE_EQ(pages.pages[0].items[5].rect.top(), 40);
    EXPECT_DOUBLE_EQ(pages.pages[0].items[0].rect.left(), 5);
}

// render opens the closed query itself and walks it to its last row, record 7.
TEST_F(ReportPrint, TheWalkOpensAClosedDatasetAndLeavesItOnTheLastRow) {
    pagedLayout();
    ASSERT_FALSE(query.active());
    report.render();
    ASSERT_TRUE(query.active());
    EXPECT_EQ(query.recNo(), 7);
    EXPECT_EQ(query.fieldByName("name").asString(), "name 7");
}

TEST_F(ReportPrint, NoRowsGivesOnePageWithoutDetail) {
    rows(0);
    pagedLayout();
    const ReportPages pages = report.render();
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_EQ(texts(pages.pages[0]), (std::vector<std::string>{"head", "title", "summary", "foot"}));
}

// The Detail band names DBQ1, so only DBQ1 is walked. DBQ2 is never stepped, and its field shows
// the one row it has. It is found as "CUST" although the SQL alias is "cust".
TEST_F(ReportPrint, FieldsOfAnotherPipelineShowItsCurrentRow) {
    other.setSQL("SELECT 'customer ' || 42 AS cust");
    report.layout.bands = {{ReportBand::Kind::Title, 5, "", {field("DBQ2", "CUST")}},
                           {ReportBand::Kind::Detail, 5, "DBQ1", {field("DBQ1", "id")}}};
    const ReportPages pages = report.render();
    EXPECT_EQ(texts(pages.pages[0]), (std::vector<std::string>{"customer 42", "1", "2", "3", "4", "5", "6", "7"}));
}

// The inner try checks the exact message and then rethrows, so EXPECT_THROW still sees the
// runtime_error.
TEST_F(ReportPrint, UnknownPipelinesAndFieldsAreErrors) {
    report.layout.bands = {{ReportBand::Kind::Title, 5, "", {field("DBQ9", "a")}}};
    EXPECT_THROW(
        {
            try {
                report.render();
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "The report has no data pipeline \"DBQ9\"");
                throw;
            }
        },
        std::runtime_error);
    report.layout.bands = {{ReportBand::Kind::Detail, 5, "", {field("DBQ1", "nosuch")}}};
    try {
        report.render();
        ADD_FAILURE() << "printed";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("nosuch"), std::string::npos) << e.what();
    }
}

// The non-ASCII name checks that ë and € survive into the PDF text. backgroundPrinting is on, yet
// the file is read right after print returns.
TEST_F(ReportPrint, DevicePdfWithoutDialogWritesTheFileAtOnce) {
    pagedLayout();
    db.execute("UPDATE t SET name = 'Zo\u00eb \u20ac' WHERE id = 7");
    report.layout.output.device = "PDF";
    report.layout.output.showPrintDialog = false;
    report.layout.output.backgroundPrinting = true;  // still complete when print returns
    report.TextFileName() = (dir / "out.pdf").string();
    report.print();
    EXPECT_EQ(calls.previews + calls.dialogs + calls.designers, 0);
    const std::string bytes = test::readFile(dir / "out.pdf");
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
    const std::string text = pdfText(report.TextFileName());
    for (const char* expected : {"title", "name 1", "name 6", "Zo\u00eb \u20ac", "summary"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    std::string info;
    test::runCommand("pdfinfo '" + report.TextFileName() + "'", &info);
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
}

// A refused dialog makes print return without an exception and without creating the file.
TEST_F(ReportPrint, ThePrintDialogComesFirstAndCanStopThePrint) {
    report.layout.output.device = "PDF";
    report.layout.output.showPrintDialog = true;
    report.TextFileName() = (dir / "out.pdf").string();
    calls.dialogAnswer = false;
    report.print();
    EXPECT_EQ(calls.dialogs, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
    calls.dialogAnswer = true;
    report.print();
    EXPECT_EQ(calls.dialogs, 2);
    EXPECT_TRUE(std::filesystem::exists(dir / "out.pdf"));
}

// No device is set, so print goes to the preview, which gets all 3 pages and leaves the output
// file unwritten.
TEST_F(ReportPrint, DeviceScreenShowsThePreviewAndWritesNothing) {
    pagedLayout();
    report.TextFileName() = (dir / "out.pdf").string();
    report.print();
    EXPECT_EQ(calls.previews, 1);
    EXPECT_EQ(calls.previewPages, 3u);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

// showPrintDialog keeps its default here, so the PDF print still needs the dialog and fails
// without a ui.
TEST_F(ReportPrint, WindowsNeedAUi) {
    report.ui = nullptr;
    EXPECT_THROW(report.print(), std::runtime_error);  // Screen: preview
    report.layout.output.device = "PDF";
    report.TextFileName() = (dir / "out.pdf").string();
    EXPECT_THROW(report.print(), std::runtime_error);  // print dialog
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

// The missing folder makes file creation fail, with the path in the message. An empty file name is
// rejected too.
TEST_F(ReportPrint, AnOutputFileThatCannotBeCreatedIsAnError) {
    report.layout.output.device = "PDF";
    report.layout.output.showPrintDialog = false;
    report.TextFileName() = (dir / "no/such/folder/out.pdf").string();
    try {
        report.print();
        ADD_FAILURE() << "printed";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot create file \"" + report.TextFileName() + "\""), std::string::npos)
            << e.what();
    }
    report.TextFileName().clear();
    EXPECT_THROW(report.print(), std::runtime_error);
}

}  // namespace
}  // namespace norva
