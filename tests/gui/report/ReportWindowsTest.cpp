// The report's windows offscreen: the designer edits the live report and saves
// to the template file without asking; the preview pages through the report
// and prints to the report's file when allowed; both run modally.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "TestSupport.h"
#include "platform/dataset/SqliteConnection.h"
#include "platform/dataset/SqliteQuery.h"
#include "platform/report/QtReportUi.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportPreview.h"

namespace norva {
namespace {

using test::TempDir;

// Runs `act` on the next modal window of type W once it shows, while `open` runs it.
template <typename W>
bool whileModal(const std::function<void(W&)>& act, const std::function<void()>& open) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w) return;
        poll.stop();
        seen = true;
        act(*w);
    });
    poll.start(10);
    open();
    return seen;
}

template <typename T>
T* child(QObject& parent, const char* name) {
    T* w = parent.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class ReportWindows : public ::testing::Test {
protected:
    void SetUp() override {
        db.forceCreate = true;
        db.execute("CREATE TABLE t (id INTEGER, name TEXT)");
        for (int i = 1; i <= 20; ++i)
            db.execute("INSERT INTO t VALUES (?, ?)", {std::to_string(i), "row " + std::to_string(i)});
        query.setSQL("SELECT id, name FROM t ORDER BY id");
        report.layout.dataPipeline = "DBQ1";
        report.layout.page = {80, 40, 5, 5, 5, 5};
        ReportElement f;
        f.kind = ReportElement::Kind::Field;
        f.pipeline = "DBQ1";
        f.field = "name";
        report.layout.bands = {{ReportBand::Kind::Detail, 10, "", {f}}};
        report.templateFileName = (dir / "t.rtm").string();
        report.TextFileName() = (dir / "out.pdf").string();
    }

    TempDir dir{"norva-report-gui"};
    SqliteConnection db{(dir / "data.db").string()};
    SqliteQuery query{db, "qPending"};
    DataPipeline DBQ1{"DBQ1", query};
    Report report{ReportTemplate{}, {&DBQ1}};
};

TEST_F(ReportWindows, DesignerAddsEditsRemovesAndSavesWithoutAsking) {
    report.layout.bands.clear();
    ReportDesigner designer(report);
    designer.show();
    child<QPushButton>(designer, "addBandButton")->click();
    child<QPushButton>(designer, "addLabelButton")->click();
    auto* text = child<QLineEdit>(designer, "elementText");
    text->selectAll();
    QTest::keyClicks(text, "Orders");
    child<QPushButton>(designer, "addFieldButton")->click();
    auto* fieldName = child<QLineEdit>(designer, "elementField");
    fieldName->selectAll();
    QTest::keyClicks(fieldName, "name");
    child<QPushButton>(designer, "addLineButton")->click();
    child<QPushButton>(designer, "removeButton")->click();  // the line again
    child<QComboBox>(designer, "device")->setCurrentIndex(1);
    child<QCheckBox>(designer, "showPrintDialog")->setChecked(false);

    ASSERT_EQ(report.layout.bands.size(), 1u);
    const auto& elements = report.layout.bands[0].elements;
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].text, "Orders");
    EXPECT_EQ(elements[1].pipeline, "DBQ1");
    EXPECT_EQ(elements[1].field, "name");
    EXPECT_EQ(report.layout.output.device, "PDF");
    EXPECT_FALSE(report.layout.output.showPrintDialog);

    ASSERT_FALSE(std::filesystem::exists(report.templateFileName));
    child<QPushButton>(designer, "saveButton")->click();
    EXPECT_EQ(QApplication::activeModalWidget(), &designer);  // no question opened over it
    EXPECT_EQ(ReportTemplate::load(report.templateFileName), report.layout);

    // An edit that is not saved never reaches the file.
    designer.select(0, 0);
    text->selectAll();
    QTest::keyClicks(text, "Changed");
    EXPECT_EQ(report.layout.bands[0].elements[0].text, "Changed");
    EXPECT_EQ(ReportTemplate::load(report.templateFileName).bands[0].elements[0].text, "Orders");
}

TEST_F(ReportWindows, DesignerRunsModallyThroughTheReportUi) {
    QtReportUi ui;
    const bool seen = whileModal<ReportDesigner>(
        [](ReportDesigner& d) {
            EXPECT_TRUE(d.isModal());
            d.reject();
        },
        [&] { ui.designer(report); });
    EXPECT_TRUE(seen);
}

TEST_F(ReportWindows, PreviewPagesThroughAndPrintsToTheReportFile) {
    const ReportPages pages = report.render();
    ASSERT_EQ(pages.pages.size(), 7u);  // three 10 mm rows on each 40 mm page
    report.AllowPrintToFile() = false;
    {
        ReportPreview preview(report, pages);
        EXPECT_FALSE(preview.printToFileAction()->isEnabled());
    }
    report.AllowPrintToFile() = true;
    ReportPreview preview(report, pages);
    preview.show();
    auto* pageText = child<QLabel>(preview, "pageText");
    EXPECT_EQ(pageText->text(), "Page 1 of 7");
    child<QAction>(preview, "nextPageAction")->trigger();
    EXPECT_EQ(pageText->text(), "Page 2 of 7");
    child<QAction>(preview, "lastPageAction")->trigger();
    EXPECT_EQ(pageText->text(), "Page 7 of 7");
    EXPECT_FALSE(child<QLabel>(preview, "pageImage")->pixmap().isNull());
    ASSERT_TRUE(preview.printToFileAction()->isEnabled());
    preview.printToFileAction()->trigger();
    EXPECT_EQ(test::readFile(report.TextFileName()).substr(0, 5), "%PDF-");
}

TEST_F(ReportWindows, PrintingToScreenHoldsUntilThePreviewCloses) {
    QtReportUi ui;
    report.ui = &ui;
    report.AllowPrintToFile() = true;
    const bool seen = whileModal<ReportPreview>(
        [](ReportPreview& p) {
            p.printToFileAction()->trigger();
            p.accept();
        },
        [&] { report.print(); });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(std::filesystem::exists(report.TextFileName()));
    EXPECT_EQ(query.recNo(), 20);
}

// Printed during a Test in the settings window, the preview shows over that
// window, not over the main window the report belongs to.
TEST_F(ReportWindows, PreviewShowsOverTheModalWindowInUse) {
    QWidget main;
    main.show();
    QDialog settings(&main);
    settings.setModal(true);
    settings.show();
    QtReportUi ui(&main);
    report.ui = &ui;
    QWidget* over = nullptr;
    const bool seen = whileModal<ReportPreview>(
        [&](ReportPreview& p) {
            over = p.parentWidget();
            p.accept();
        },
        [&] { report.print(); });
    EXPECT_TRUE(seen);
    EXPECT_EQ(over, &settings);
}

}  // namespace
}  // namespace norva
