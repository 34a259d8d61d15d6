// The progress window while a PDF prints, offscreen with real mouse clicks: it
// shows the pages as they are written, stays live during the print, and its
// Cancel stops the print with no file left behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "TestSupport.h"
#include "platform/dataset/SqliteConnection.h"
#include "platform/dataset/SqliteQuery.h"
#include "platform/report/QtReportUi.h"
#include "platform/report/Report.h"

namespace norva {
namespace {

using test::TempDir;

class ReportProgress : public ::testing::Test {
protected:
    void SetUp() override {
        db.forceCreate = true;
        db.execute("CREATE TABLE t (id INTEGER)");
        db.execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
            "INSERT INTO t SELECT i FROM n");
        query.setSQL("SELECT id FROM t ORDER BY id");
        ReportElement id;
        id.kind = ReportElement::Kind::Field;
        id.pipeline = "DBQ1";
        id.field = "id";
        report.layout.dataPipeline = "DBQ1";
        report.layout.output.device = "PDF";
        report.layout.output.showPrintDialog = false;
        report.layout.bands = {{ReportBand::Kind::Detail, 6, "", {id}}};  // 47 rows a page: 128 pages
        report.TextFileName() = pdf;
        report.ui = &ui;
    }

    TempDir dir{"norva-progress"};
    std::string pdf = (dir / "out.pdf").string();
    SqliteConnection db{(dir / "data.db").string()};
    SqliteQuery query{db, "qPending"};
    DataPipeline DBQ1{"DBQ1", query};
    QtReportUi ui;
    Report report{ReportTemplate{}, {&DBQ1}};
};

TEST_F(ReportProgress, CancelStopsThePrintAndLeavesNoFile) {
    QString label;
    int clicked = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        // Cancel once pages are being written, as an operator would after a look.
        if (!window || window->value() < 5 || clicked) return;
        label = window->labelText();
        auto* cancel = window->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), "Cancel");
        QTest::mouseClick(cancel, Qt::LeftButton);
        ++clicked;
    });
    poll.start(5);
    EXPECT_THROW(report.print(), PrintCancelled);
    poll.stop();
    EXPECT_EQ(clicked, 1);  // the window took the click while printing went on
    EXPECT_TRUE(label.startsWith("Printing page ")) << label.toStdString();
    EXPECT_TRUE(label.endsWith(" of 128")) << label.toStdString();
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // closed with the print
}

TEST_F(ReportProgress, WithoutCancelTheFileIsWrittenAndTheWindowCloses) {
    const struct {
        bool window;
        bool expectSeen;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        report.layout.output.showProgressWindow = c.window;
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) seen = true;
        });
        poll.start(5);
        EXPECT_EQ(report.print(), pdf);
        poll.stop();
        EXPECT_EQ(seen, c.expectSeen);
        EXPECT_TRUE(std::filesystem::exists(pdf));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        std::filesystem::remove(pdf);
    }
}

}  // namespace
}  // namespace norva
