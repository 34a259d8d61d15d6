// The report's windows offscreen: the designer edits the live report and saves
// to the template file without asking; the preview pages through the report
// and prints to the report's file when allowed; both run modally.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <memory>

#include "TestSupport.h"
#include "WhileModal.h"
#include "platform/dataset/SqliteConnection.h"
#include "platform/dataset/SqliteQuery.h"
#include "platform/report/QtReportUi.h"
#include "platform/report/Report.h"
#include "platform/report/ReportCanvas.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportPreview.h"

namespace norva {
namespace {

using test::TempDir;

using test::whileModal;

// A Field element bound to `pipeline` and `field`. Every other member keeps ReportElement's
// default.
ReportElement dataField(const std::string& pipeline, const std::string& field) {
    ReportElement f;
    f.kind = ReportElement::Kind::Field;
    f.pipeline = pipeline;
    f.field = field;
    return f;
}

// Finds a descendant by object name. If there is none, it records a non-fatal failure that names
// it, and returns whatever findChild gave.
template <typename T>
T* child(QObject& parent, const char* name) {
    T* w = parent.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Each test gets a fresh SQLite file with 20 rows, a query sorted by id and one 10 mm detail band
// holding the name field of DBQ1.
class ReportWindows : public ::testing::Test {
protected:
    void SetUp() override {
        db.forceCreate = true;
        db.execute("CREATE TABLE t (id INTEGER, name TEXT)");
        for (int i = 1; i <= 20; ++i)
            db.execute("INSERT INTO t VALUES (?, ?)", {std::to_string(i), "row " + std::to_string(i)});
        query.setSQL("SELECT id, name FROM t ORDER BY id");
        report.layout.dataPipeline = "DBQ1";
        // An 80 x 40 mm page with 5 mm margins. That leaves 70 mm of printable width and 30 mm of
        // printable height, room for three 10 mm rows a page.
        report.layout.page = {80, 40, 5, 5, 5, 5};
        report.layout.bands = {{ReportBand::Kind::Detail, 10, "", {dataField("DBQ1", "name")}}};
        // Both files sit in the temporary directory and do not exist until a save or a print
        // writes them.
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
    // With no bands, addBandButton creates the only band, so the band index 0 used below is the
    // new one.
    report.layout.bands.clear();
    ReportDesigner designer(report);
    designer.show();
    child<QPushButton>(designer, "addBandButton")->click();
    // The new label becomes the selection, which is what elementText then edits.
    child<QPushButton>(designer, "addLabelButton")->click();
    auto* text = child<QLineEdit>(designer, "elementText");
    text->selectAll();
    // selectAll first, so the typing replaces the label's starting text instead of adding to it.
    QTest::keyClicks(text, "Orders");
    // A field comes from the pipeline's column list, here after running its query.
    child<QPushButton>(designer, "runQueryButton")->click();
    auto* columns = child<QListWidget>(designer, "fieldList");
    ASSERT_EQ(columns->count(), 2);
    // Row 1 is "name", because the query selects id and then name.
    columns->setCurrentRow(1);
    child<QPushButton>(designer, "addFieldButton")->click();
    child<QPushButton>(designer, "addLineButton")->click();
    child<QPushButton>(designer, "removeButton")->click();  // the line again
    // Index 1 of the device list is the one stored as "PDF", as checked below.
    child<QComboBox>(designer, "device")->setCurrentIndex(1);
    child<QCheckBox>(designer, "showPrintDialog")->setChecked(false);

    // The designer writes into report.layout as it goes, so these checks read the live report
    // without any save.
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
    // Save opens no question, so the designer is still the active modal widget.
    EXPECT_EQ(QApplication::activeModalWidget(), &designer);  // no question opened over it
    EXPECT_EQ(ReportTemplate::load(report.templateFileName), report.layout);

    // An edit that is not saved never reaches the file.
    designer.select(0, 0);
    // The select call above puts element (0, 0) back under the editors, so this typing changes the
    // label.
    text->selectAll();
    QTest::keyClicks(text, "Changed");
    // The live layout takes the edit at once. The file still holds "Orders" until the next save.
    EXPECT_EQ(report.layout.bands[0].elements[0].text, "Changed");
    EXPECT_EQ(ReportTemplate::load(report.templateFileName).bands[0].elements[0].text, "Orders");
}

TEST_F(ReportWindows, DesignerRunsModallyThroughTheReportUi) {
    QtReportUi ui;
    // The first lambda runs on the designer while `ui.designer` is blocked in its modal loop.
    // Rejecting ends that loop, so the second lambda returns.
    const bool seen = whileModal<ReportDesigner>(
        [](ReportDesigner& d) {
            EXPECT_TRUE(d.isModal());
            d.reject();
        },
        [&] { ui.designer(report); });
    EXPECT_TRUE(seen);
}

TEST_F(ReportWindows, PreviewPagesThroughAndPrintsToTheReportFile) {
    // 20 rows at 3 rows a page give 7 pages: 1, 4, 7, 10, 13, 16 and 19 start them.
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
    // A non-null pixmap shows the current page was drawn into the label.
    EXPECT_FALSE(child<QLabel>(preview, "pageImage")->pixmap().isNull());
    ASSERT_TRUE(preview.printToFileAction()->isEnabled());
    preview.printToFileAction()->trigger();
    // "%PDF-" as the first five bytes shows a PDF was written to the report's own file name.
    EXPECT_EQ(test::readFile(report.TextFileName()).substr(0, 5), "%PDF-");
}

TEST_F(ReportWindows, PrintingToScreenHoldsUntilThePreviewCloses) {
    QtReportUi ui;
    report.ui = &ui;
    report.AllowPrintToFile() = true;
    // print() blocks while the preview is open. The print-to-file action runs inside it, and
    // accept ends the preview so print returns.
    const bool seen = whileModal<ReportPreview>(
        [](ReportPreview& p) {
            p.printToFileAction()->trigger();
            p.accept();
        },
        [&] { report.print(); });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(std::filesystem::exists(report.TextFileName()));
    // The record number shows the dataset was walked to the last of its 20 rows.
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
    // The ui is parented to main, yet the settings dialog is the active modal window, and the
    // preview must take that as its parent.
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

// ---- The designer's canvas ----

// The designer on a layout with one detail band 10 mm high and one label at
// (5.3, 1.2), 40 x 6 mm, on a page with 70 mm of printable width.
class DesignerCanvas : public ReportWindows {
protected:
    void SetUp() override {
        ReportWindows::SetUp();
        ReportElement label;
        label.text = "Total";
        label.x = 5.3;
        label.y = 1.2;
        // Width and height keep their defaults of 40 x 6 mm, the geometry every canvas test starts
        // from.
        report.layout.bands = {{ReportBand::Kind::Detail, 10, "", {label}}};
        designer = std::make_unique<ReportDesigner>(report);
        designer->show();
        // The canvas belongs to the designer. Any test that recreates the designer has to fetch
        // the canvas again before using it.
        canvas = designer->canvas();
        // Waiting until the window is exposed makes the canvas's element and band rectangles real
        // screen positions for the mouse events.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(designer.get()));
    }
    // Pixels of `mm` millimetres on the canvas.
    int px(double mm) const { return int(std::lround(mm * canvas->pxPerMm())); }
    // A left-button drag in a few steps, as a hand makes it.
    void drag(QPoint from, QPoint by) {
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        // At step s the mouse is at from + by * s / 4, so the fourth move lands on the release
        // point.
        for (int step = 1; step <= 4; ++step) QTest::mouseMove(canvas, from + by * step / 4);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + by);
    }
    // at() throws rather than reading past the end if a test removed the band or the element.
    const ReportElement& element() const { return report.layout.bands.at(0).elements.at(0); }
    QRectF geometry() const { return {element().x, element().y, element().width, element().height}; }

    std::unique_ptr<ReportDesigner> designer;
    ReportCanvas* canvas = nullptr;
};

TEST_F(DesignerCanvas, MouseMovesAndResizesOnTheMillimetreGridAndSavesIt) {
    struct Case {
        const char* name;
        bool handle;    // grab the resize handle instead of the body
        double dx, dy;  // mm the mouse travels
        QRectF expected;
    };
    // Worked from (5.3, 1.2) in a 70 x 10 mm band. 5.3 + 10.4 = 15.7 snaps to 16 and 1.2 + 2.6 =
    // 3.8 to 4. A move of 65.3, 21.2 is held at 70 - 40 = 30 and 10 - 6 = 4. Negative results stop
    // at 0. A 0.5 mm travel is taken as a click and leaves the unsnapped values. Resizing gives 40
    // + 5.6 = 45.6, which snaps to 46, and 6 + 2.3 = 8.3, which snaps to 8.
    const Case cases[] = {
        {"move, snapped", false, 10.4, 2.6, {16, 4, 40, 6}},
        {"move kept inside the band", false, 60, 20, {30, 4, 40, 6}},
        {"move left and up past the edge", false, -20, -5, {0, 0, 40, 6}},
        {"a click does not move", false, 0.5, 0.5, {5.3, 1.2, 40, 6}},
        {"resize, snapped", true, 5.6, 2.3, {5.3, 1.2, 46, 8}},
        {"resize to no size stops at 1 mm", true, -60, -20, {5.3, 1.2, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoing to index 0 takes back every step of the earlier cases, so each case starts from
        // the fixture's geometry, which the next line checks.
        designer->undoStack()->setIndex(0);
        ASSERT_EQ(geometry(), QRectF(5.3, 1.2, 40, 6));
        const QRectF r = canvas->elementRect(0, 0);
        QPoint from = r.center().toPoint();
        if (c.handle) {
            // The element is selected before its bottom-right corner is grabbed, and that grab
            // must resize where a grab on the body moves.
            designer->select(0, 0);
            from = r.bottomRight().toPoint();
        }
        drag(from, {px(c.dx), px(c.dy)});
        EXPECT_EQ(geometry(), c.expected);
        EXPECT_EQ(designer->selectedBand(), 0);
        EXPECT_EQ(designer->selectedElement(), 0);
        // What the mouse did is what the saved template holds.
        ASSERT_TRUE(designer->save());
        const ReportElement saved = ReportTemplate::load(report.templateFileName).bands.at(0).elements.at(0);
        EXPECT_EQ(QRectF(saved.x, saved.y, saved.width, saved.height), c.expected);
        // The property editors show it too.
        EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(*designer, "elementX")->value(), c.expected.x());
        EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(*designer, "elementWidth")->value(), c.expected.width());
    }
}

TEST_F(DesignerCanvas, DraggingABandsLowerEdgeSetsItsHeightOnTheGrid) {
    struct Case {
        const char* name;
        double dy;  // mm
        double height;
    };
    // 10 + 7.4 = 17.4 snaps to 17, and 10 - 3.6 = 6.4 snaps to 6. A height below zero stops at 0.
    const Case cases[] = {{"taller", 7.4, 17}, {"lower", -3.6, 6}, {"not below nothing", -30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        designer->undoStack()->setIndex(0);
        const QRectF band = canvas->bandRect(0);
        // Right of the label, on the edge.
        drag(QPoint(int(band.right()) - 5, int(band.bottom())), {0, px(c.dy)});
        EXPECT_EQ(report.layout.bands[0].height, c.height);
        EXPECT_EQ(designer->selectedBand(), 0);
        // Dragging the edge selects the band itself, shown as element -1.
        EXPECT_EQ(designer->selectedElement(), -1);
        EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(*designer, "bandHeight")->value(), c.height);
        EXPECT_EQ(geometry(), QRectF(5.3, 1.2, 40, 6)) << "the label stays";
    }
    // After the last case only its own drag is on the stack above index 0, so one undo gives back
    // the starting 10 mm.
    designer->undoStack()->undo();
    EXPECT_EQ(report.layout.bands[0].height, 10);
}

TEST_F(DesignerCanvas, ClickSelectsElementBandOrNothing) {
    // Three clicks: on the label, on the band right of it, and 20 px below the band, where nothing
    // is.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->elementRect(0, 0).center().toPoint());
    EXPECT_EQ(designer->selectedElement(), 0);
    const QRectF band = canvas->bandRect(0);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(int(band.right()) - 3, int(band.center().y())));
    EXPECT_EQ(designer->selectedBand(), 0);
    EXPECT_EQ(designer->selectedElement(), -1);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(int(band.right()) - 3, int(band.bottom()) + 20));
    EXPECT_EQ(designer->selectedBand(), -1);
}

TEST_F(DesignerCanvas, ArrowKeysMoveByOneMillimetreAndUndoTakesBackEachStep) {
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->elementRect(0, 0).center().toPoint());
    // The click must give the canvas keyboard focus, or the arrow keys below would go elsewhere.
    ASSERT_TRUE(canvas->hasFocus());
    QTest::keyClick(canvas, Qt::Key_Right);
    EXPECT_EQ(geometry(), QRectF(6, 1.2, 40, 6)) << "onto the grid";  // 5.3 + 1 snaps to 6
    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Down);
    // After a second Right the label is at x 7. Down gives 1.2 + 1 = 2.2, which snaps to 2.
    EXPECT_EQ(geometry(), QRectF(7, 2, 40, 6));
    QTest::keyClick(canvas, Qt::Key_Up);
    QTest::keyClick(canvas, Qt::Key_Left);
    // Up and Left take it to 1 and 6.
    EXPECT_EQ(geometry(), QRectF(6, 1, 40, 6));
    EXPECT_TRUE(designer->isModified());

    // Ctrl+Z steps back one key at a time, Ctrl+Shift+Z forward again.
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    // One Ctrl+Z takes back only the last key, Left, so x returns to 7.
    EXPECT_EQ(geometry(), QRectF(7, 1, 40, 6));
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(geometry(), QRectF(6, 1, 40, 6));
    // Five arrow keys made five steps, so five undos reach the clean state: the starting geometry,
    // not modified, and nothing left to undo.
    for (int i = 0; i < 5; ++i) child<QPushButton>(*designer, "undoButton")->click();
    EXPECT_EQ(geometry(), QRectF(5.3, 1.2, 40, 6));
    EXPECT_FALSE(designer->isModified());
    EXPECT_FALSE(child<QPushButton>(*designer, "undoButton")->isEnabled());
}

TEST_F(DesignerCanvas, DeleteRemovesTheSelectedElementAndUndoBringsItBack) {
    // A copy of the label at the same place. layoutReplaced tells the designer the layout was
    // changed directly, behind its editors.
    report.layout.bands[0].elements.push_back(element());
    report.layout.bands[0].elements[1].text = "Second";
    designer->layoutReplaced(true);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->elementRect(0, 0).center().toPoint());
    // Both elements cover the click point, and the one with the higher index wins.
    ASSERT_EQ(designer->selectedElement(), 1) << "the topmost of the two";
    QTest::keyClick(canvas, Qt::Key_Delete);
    ASSERT_EQ(report.layout.bands[0].elements.size(), 1u);
    EXPECT_EQ(element().text, "Total");
    // Undo puts "Second" back at index 1 and selects it again.
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(report.layout.bands[0].elements.size(), 2u);
    EXPECT_EQ(report.layout.bands[0].elements[1].text, "Second");
    EXPECT_EQ(designer->selectedElement(), 1);
    // Delete in the tree does the same, for a band too.
    auto* tree = child<QTreeWidget>(*designer, "layoutTree");
    tree->setFocus();
    // With the tree focused, Delete removes the selected element. After select(0) picks the band,
    // Delete removes the band itself.
    QTest::keyClick(tree, Qt::Key_Delete);
    EXPECT_EQ(report.layout.bands[0].elements.size(), 1u);
    designer->select(0);
    QTest::keyClick(tree, Qt::Key_Delete);
    EXPECT_TRUE(report.layout.bands.empty());
}

// Delete takes the band's elements one by one and then stops: the band itself,
// and the one after it, go only when the operator selects them.
TEST_F(DesignerCanvas, DeleteStopsAtTheElementsAndABandGoesOnlyWhenSelected) {
    ReportElement second = element();
    second.text = "Second";
    second.y = 7;
    second.height = 2;
    ReportElement sum = element();
    sum.text = "Sum";
    report.layout.bands[0].elements.push_back(second);
    report.layout.bands.push_back({ReportBand::Kind::Summary, 10, "", {sum}});
    designer->layoutReplaced(true);
    auto* tree = child<QTreeWidget>(*designer, "layoutTree");
    struct Step {
        const char* name;
        QWidget* where;
        std::size_t bands, elementsOfFirst;
        int band, element;  // the selection after it
    };
    // Deleting "Total" leaves "Second" at index 0, still selected. Deleting that empties the band
    // and clears the selection. Further Deletes on the canvas or in the tree find nothing selected
    // and change nothing.
    const Step steps[] = {
        {"first element", canvas, 2, 1, 0, 0},
        {"last element of the band", canvas, 2, 0, -1, -1},
        {"again: nothing is selected", canvas, 2, 0, -1, -1},
        {"in the tree too", tree, 2, 0, -1, -1},
    };
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->elementRect(0, 0).center().toPoint());
    ASSERT_EQ(designer->selectedElement(), 0);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.where->setFocus();
        QTest::keyClick(s.where, Qt::Key_Delete);
        EXPECT_EQ(report.layout.bands.size(), s.bands);
        EXPECT_EQ(report.layout.bands[0].elements.size(), s.elementsOfFirst);
        EXPECT_EQ(designer->selectedBand(), s.band);
        EXPECT_EQ(designer->selectedElement(), s.element);
    }
    // The band selected by a click on it goes, and nothing after it.
    const QRectF band = canvas->bandRect(0);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(int(band.right()) - 3, int(band.center().y())));
    ASSERT_EQ(designer->selectedBand(), 0);
    ASSERT_EQ(designer->selectedElement(), -1);
    // The first Delete removes the selected band and clears the selection, so the second finds
    // nothing to delete and the Summary band stays.
    for (int i = 0; i < 2; ++i) QTest::keyClick(canvas, Qt::Key_Delete);
    ASSERT_EQ(report.layout.bands.size(), 1u);
    EXPECT_EQ(report.layout.bands[0].elements.at(0).text, "Sum");
    EXPECT_EQ(designer->selectedBand(), -1);
    // Undo brings the band back with the selection it had.
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(report.layout.bands.size(), 2u);
    EXPECT_EQ(designer->selectedBand(), 0);
}

// Typing in an editor is one step of undo, not one per key.
TEST_F(DesignerCanvas, TypingInAnEditorIsUndoneAsOneStep) {
    designer->select(0, 0);
    auto* text = child<QLineEdit>(*designer, "elementText");
    text->selectAll();
    QTest::keyClicks(text, "Amount due");
    EXPECT_EQ(element().text, "Amount due");
    // Ten typed characters make a single undo step.
    EXPECT_EQ(designer->undoStack()->count(), 1);
    child<QCheckBox>(*designer, "elementItalic")->setChecked(true);
    EXPECT_TRUE(element().italic);
    // The italic step is taken back first, then the typing. The line edit follows the restored
    // text.
    designer->undoStack()->undo();
    EXPECT_FALSE(element().italic);
    designer->undoStack()->undo();
    EXPECT_EQ(element().text, "Total");
    EXPECT_EQ(text->text(), "Total");
}

TEST_F(DesignerCanvas, NewElementsAreInsideTheBandsPrintableArea) {
    struct Case {
        const char* name;
        double pageWidth;
        double bandHeight;
        std::vector<ReportElement> before;
        QRectF expected;
    };
    // A default element sits at x 0, y 0 and is 40 mm wide, as the empty-band case shows.
    ReportElement left;  // 0..40 mm
    ReportElement small;
    small.width = 10;
    small.y = 2;
    // The printable width is the page width less 10 mm. At 120 mm the new label goes after a 2 mm
    // gap, at 42, since 42 + 40 = 82 fits in 110. At 80 mm, 82 exceeds 70, so x is 0. It drops to
    // y 6 only if 6 + 6 = 12 fits the band, which is true at 14 mm and false at 10 mm. After a 10
    // mm element at y 2 it goes to x 12 on that element's line. Size is clipped to 20 mm wide on a
    // 30 mm page and 4 mm high in a 4 mm band.
    const Case cases[] = {
        {"empty band", 80, 10, {}, {0, 0, 40, 6}},
        {"right of the last one where it fits", 120, 10, {left}, {42, 0, 40, 6}},
        {"back to the left edge when it does not", 80, 10, {left}, {0, 0, 40, 6}},
        {"on a new line where the band has room", 80, 14, {left}, {0, 6, 40, 6}},
        {"on the last one's line", 80, 10, {small}, {12, 2, 40, 6}},
        {"narrow page: no wider than the printable width", 30, 10, {}, {0, 0, 20, 6}},
        {"low band: no higher than the band", 80, 4, {}, {0, 0, 40, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report.layout.page.width = c.pageWidth;
        report.layout.bands = {{ReportBand::Kind::Detail, c.bandHeight, "", c.before}};
        designer->layoutReplaced(true);
        // Selecting the band makes it the one addLabelButton adds to.
        designer->select(0);
        child<QPushButton>(*designer, "addLabelButton")->click();
        const auto& elements = report.layout.bands[0].elements;
        ASSERT_EQ(elements.size(), c.before.size() + 1);
        const ReportElement& e = elements.back();
        EXPECT_EQ(QRectF(e.x, e.y, e.width, e.height), c.expected);
        EXPECT_EQ(designer->selectedElement(), int(elements.size()) - 1);
    }
}

// Each property editor changes its value of the selected element or band, and
// the saved template holds it.
TEST_F(DesignerCanvas, PropertyEditorsChangeTheSelectionAndTheSavedTemplateHoldsIt) {
    // One element of each kind, so every editor has an element it applies to: a label, a field, a
    // line and a system value.
    ReportElement field = dataField("DBQ1", "name");
    field.y = 2;
    ReportElement line;
    line.kind = ReportElement::Kind::Line;
    line.height = 0;
    ReportElement system;
    system.kind = ReportElement::Kind::System;
    system.variable = "PageNumber";
    report.layout.bands[0].elements = {element(), field, line, system};
    designer->layoutReplaced(true);
    // The first installed family. The test needs at least one font to choose.
    const QString family = QFontDatabase::families().value(0);
    ASSERT_FALSE(family.isEmpty());

    // A click on the box itself, as the operator makes it.
    const auto tick = [](QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); };
    struct Case {
        const char* name;
        int element;  // -1: the band
        std::function<void()> edit;
        std::function<bool(const ReportTemplate&)> holds;
    };
    auto elementOf = [](const ReportTemplate& t, int i) { return t.bands.at(0).elements.at(i); };
    const Case cases[] = {
        {"font family", 0, [&] { child<QComboBox>(*designer, "elementFontFamily")->setCurrentText(family); },
         [&](const ReportTemplate& t) { return elementOf(t, 0).fontFamily == family.toStdString(); }},
        {"font size", 0,
         [&] {
             auto* size = child<QDoubleSpinBox>(*designer, "elementFontSize");
             size->selectAll();
             QTest::keyClicks(size, "14");
             QTest::keyClick(size, Qt::Key_Return);
         },
         [&](const ReportTemplate& t) { return elementOf(t, 0).fontSize == 14; }},
        {"bold", 0, [&] { tick(child<QCheckBox>(*designer, "elementBold")); },
         [&](const ReportTemplate& t) { return elementOf(t, 0).bold; }},
        {"italic", 0, [&] { tick(child<QCheckBox>(*designer, "elementItalic")); },
         [&](const ReportTemplate& t) { return elementOf(t, 0).italic; }},
        {"alignment", 0, [&] { child<QComboBox>(*designer, "elementAlign")->setCurrentText("Right"); },
         [&](const ReportTemplate& t) { return elementOf(t, 0).align == ReportElement::Align::Right; }},
        {"word wrap", 1, [&] { tick(child<QCheckBox>(*designer, "elementWordWrap")); },
         [&](const ReportTemplate& t) { return elementOf(t, 1).wordWrap; }},
        {"display format", 1,
         [&] { QTest::keyClicks(child<QLineEdit>(*designer, "elementDisplayFormat"), "#,##0.00"); },
         [&](const ReportTemplate& t) { return elementOf(t, 1).displayFormat == "#,##0.00"; }},
        {"line width", 2,
         [&] {
             auto* width = child<QDoubleSpinBox>(*designer, "elementLineWidth");
             width->selectAll();
             QTest::keyClicks(width, "1.5");
             QTest::keyClick(width, Qt::Key_Return);
         },
         [&](const ReportTemplate& t) { return elementOf(t, 2).lineWidth == 1.5; }},
        {"system value", 3, [&] { child<QComboBox>(*designer, "elementVariable")->setCurrentText("PageNofM"); },
         [&](const ReportTemplate& t) { return elementOf(t, 3).variable == "PageNofM"; }},
        {"band kind", -1, [&] { child<QComboBox>(*designer, "bandKind")->setCurrentText("columnHeader"); },
         [&](const ReportTemplate& t) { return t.bands[0].kind == ReportBand::Kind::ColumnHeader; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An `element` of -1 selects only the band, for the band kind case.
        designer->select(0, c.element);
        const std::size_t steps = designer->undoStack()->count();
        c.edit();
        EXPECT_TRUE(c.holds(report.layout));
        // Each edit, even typing "14" and pressing Return, must add exactly one undo step.
        EXPECT_EQ(designer->undoStack()->count(), int(steps) + 1);
        // Every case saves over the same file, which must then hold its change.
        ASSERT_TRUE(designer->save());
        EXPECT_TRUE(c.holds(ReportTemplate::load(report.templateFileName)));
    }
    // Editors of what a kind does not have stay off.
    designer->select(0, 2);
    EXPECT_FALSE(child<QComboBox>(*designer, "elementFontFamily")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(*designer, "elementDisplayFormat")->isEnabled());
    designer->select(0, 0);
    EXPECT_FALSE(child<QDoubleSpinBox>(*designer, "elementLineWidth")->isEnabled());
    EXPECT_FALSE(child<QComboBox>(*designer, "elementVariable")->isEnabled());
}

// ---- Saving and closing ----

// Runs `act` on the message box that `open` shows; returns its text.
QString answerBox(QMessageBox::StandardButton answer, const std::function<void()>& open) {
    QString text;
    whileModal<QMessageBox>(
        [&](QMessageBox& box) {
            text = box.text() + (box.informativeText().isEmpty() ? "" : "\n" + box.informativeText());
            if (QAbstractButton* b = box.button(answer))
                b->click();
            else
                box.reject();
        },
        open);
    return text;
}

TEST_F(DesignerCanvas, InvalidLayoutIsRefusedBeforeSavingAndTheWindowStaysOpen) {
    struct Case {
        const char* name;
        std::function<void(ReportTemplate&)> loaded;  // a template written elsewhere
        std::function<void(ReportDesigner&)> edit, fix;
        const char* says;
    };
    auto typeInto = [](QDoubleSpinBox* box, const char* value) {
        box->selectAll();
        QTest::keyClicks(box, value);
        QTest::keyClick(box, Qt::Key_Return);
    };
    // Worked numbers: margins of 40 + 40 fill the 80 mm page, and 40 + 10 leave 30 mm. The page
    // height is 40 - 5 - 5 = 30 mm between margins. A 25 mm header leaves 5 mm, less than the 10
    // mm required. 20 mm leaves exactly 10, which is accepted.
    const Case cases[] = {
        {"margins leave no room", nullptr,
         [&](ReportDesigner& d) {
             typeInto(child<QDoubleSpinBox>(d, "marginLeft"), "40");
             typeInto(child<QDoubleSpinBox>(d, "marginRight"), "40");
         },
         [&](ReportDesigner& d) { typeInto(child<QDoubleSpinBox>(d, "marginRight"), "10"); },
         "page: the margins leave no room on the page"},
        {"field pipeline outside DBQ1 to DBQ4",
         [](ReportTemplate& t) { t.bands[0].elements.push_back(dataField("DBQ9", "name")); }, nullptr,
         [](ReportDesigner& d) {
             d.select(0, 1);
             child<QComboBox>(d, "elementPipeline")->setCurrentText("DBQ2");
         },
         "band 1: element 2: the pipeline \"DBQ9\" is none of DBQ1, DBQ2, DBQ3 and DBQ4"},
        {"data pipeline outside DBQ1 to DBQ4", [](ReportTemplate& t) { t.dataPipeline = "Orders"; }, nullptr,
         [](ReportDesigner& d) { child<QComboBox>(d, "dataPipeline")->setCurrentText("DBQ1"); },
         "Data pipeline: the pipeline \"Orders\" is none of DBQ1, DBQ2, DBQ3 and DBQ4"},
        {"field that is no column of the pipeline's query",
         [](ReportTemplate& t) { t.bands[0].elements.push_back(dataField("DBQ1", "nmae")); },
         [](ReportDesigner& d) { QTest::mouseClick(child<QPushButton>(d, "runQueryButton"), Qt::LeftButton); },
         [](ReportDesigner& d) {
             d.select(0, 1);
             auto* field = child<QLineEdit>(d, "elementField");
             field->selectAll();
             QTest::keyClicks(field, "name");
         },
         "band 1: element 2: DBQ1 has no column \"nmae\""},
        {"page header leaves less than 10 mm of the page", nullptr,
         [&](ReportDesigner& d) {
             d.select(0);
             child<QComboBox>(d, "bandKind")->setCurrentText("pageHeader");
             typeInto(child<QDoubleSpinBox>(d, "bandHeight"), "25");
         },
         [&](ReportDesigner& d) { typeInto(child<QDoubleSpinBox>(d, "bandHeight"), "20"); },
         "the page header (25 mm), column heading (0 mm) and page footer (0 mm) leave less than 10 mm of the "
         "30 mm between the page's margins for the other bands"},
    };
    const ReportTemplate base = report.layout;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file lets its absence show that the refused save wrote nothing.
        std::filesystem::remove(report.templateFileName);
        report.layout = base;
        if (c.loaded) c.loaded(report.layout);
        designer = std::make_unique<ReportDesigner>(report);
        designer->show();
        if (c.edit) c.edit(*designer);
        // The refusal's full text must name the problem, end with the instruction, and also stand
        // in the status line.
        const QString text = answerBox(QMessageBox::Ok, [&] { child<QPushButton>(*designer, "saveButton")->click(); });
        EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
        EXPECT_TRUE(text.endsWith("Change this and save again.")) << text.toStdString();
        EXPECT_FALSE(std::filesystem::exists(report.templateFileName));
        EXPECT_TRUE(designer->isVisible());
        EXPECT_EQ(child<QLabel>(*designer, "status")->text(), text);

        c.fix(*designer);
        // The error goes once the layout is valid.
        EXPECT_EQ(child<QLabel>(*designer, "status")->text().toStdString(), "");
        EXPECT_TRUE(
            answerBox(QMessageBox::Ok, [&] { child<QPushButton>(*designer, "saveButton")->click(); }).isEmpty());
        EXPECT_EQ(ReportTemplate::load(report.templateFileName), report.layout);
        EXPECT_FALSE(designer->isModified());
    }
}

// Where the designer does not know a pipeline's columns, Save writes the
// layout and says which fields it could not check.
TEST_F(DesignerCanvas, SaveSaysWhereItCouldNotCheckTheFields) {
    struct Case {
        const char* name;
        bool openBefore;  // the dataset is open when the designer opens
        bool runQuery;
        const char* field;
        const char* pipeline;
        const char* afterSaved;  // the status line after "Saved to <file>."
    };
    // "nmae" cannot be checked while DBQ1's columns are unknown, nor for DBQ3, which the report
    // lacks, even after Run query. Once the columns are known, "NAME" and "Id" match with case
    // ignored.
    const Case cases[] = {
        {"columns not known", false, false, "nmae", "DBQ1",
         " The fields of DBQ1 could not be checked: their columns are not known. Run query lists them."},
        {"no such pipeline in the report", true, true, "nmae", "DBQ3",
         " The fields of DBQ3 could not be checked: their columns are not known. Run query lists them."},
        {"known by Run query, case ignored", false, true, "NAME", "DBQ1", ""},
        {"known from the open dataset", true, false, "Id", "DBQ1", ""},
    };
    const ReportTemplate base = report.layout;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(report.templateFileName);
        // Closing first, then opening when the case asks for it, sets each case's dataset state
        // before the designer opens.
        query.close();
        if (c.openBefore) query.open();
        report.layout = base;
        report.layout.bands[0].elements.push_back(dataField(c.pipeline, c.field));
        designer = std::make_unique<ReportDesigner>(report);
        designer->show();
        if (c.runQuery) QTest::mouseClick(child<QPushButton>(*designer, "runQueryButton"), Qt::LeftButton);
        EXPECT_TRUE(
            answerBox(QMessageBox::Ok, [&] { child<QPushButton>(*designer, "saveButton")->click(); }).isEmpty());
        EXPECT_EQ(ReportTemplate::load(report.templateFileName), report.layout);
        EXPECT_EQ(child<QLabel>(*designer, "status")->text().toStdString(),
                  "Saved to " + report.templateFileName + "." + c.afterSaved);
    }
}

TEST_F(DesignerCanvas, ClosingWithUnsavedChangesAsksSaveDiscardOrCancel) {
    struct Case {
        const char* name;
        std::function<void(ReportDesigner&)> close;
        QMessageBox::StandardButton answer;
        bool closed, saved;
        double xAfter;  // in the live report
    };
    const auto esc = [](ReportDesigner& d) { QTest::keyClick(&d, Qt::Key_Escape); };
    const auto closeButton = [](ReportDesigner& d) { child<QPushButton>(d, "closeButton")->click(); };
    const auto closeWindow = [](ReportDesigner& d) { d.close(); };
    // The Right key moves the label from 5.3 to 6. Cancel keeps the window and the live 6. Discard
    // closes and puts the live report back at 5.3. Save closes with 6 in both the report and the
    // file.
    const Case cases[] = {
        {"Esc, Cancel", esc, QMessageBox::Cancel, false, false, 6},
        {"Esc, Discard", esc, QMessageBox::Discard, true, false, 5.3},
        {"Close, Save", closeButton, QMessageBox::Save, true, true, 6},
        {"window closed, Cancel", closeWindow, QMessageBox::Cancel, false, false, 6},
        {"window closed, Discard", closeWindow, QMessageBox::Discard, true, false, 5.3},
    };
    const ReportTemplate base = report.layout;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(report.templateFileName);
        report.layout = base;
        designer = std::make_unique<ReportDesigner>(report);
        designer->show();
        canvas = designer->canvas();
        designer->select(0, 0);
        canvas->setFocus();
        QTest::keyClick(canvas, Qt::Key_Right);
        ASSERT_EQ(element().x, 6);
        const QString text = answerBox(c.answer, [&] { c.close(*designer); });
        EXPECT_EQ(text, "The layout has changes that are not saved.\nSave them before closing?");
        EXPECT_EQ(designer->isVisible(), !c.closed);
        EXPECT_EQ(std::filesystem::exists(report.templateFileName), c.saved);
        if (c.saved) {
            EXPECT_EQ(ReportTemplate::load(report.templateFileName).bands[0].elements[0].x, 6);
        }
        EXPECT_EQ(element().x, c.xAfter);
    }
    // Nothing changed, or all of it saved: no question.
    for (bool edit : {false, true}) {
        designer = std::make_unique<ReportDesigner>(report);
        designer->show();
        if (edit) {
            designer->select(0, 0);
            QTest::keyClick(designer->canvas(), Qt::Key_Down);
            ASSERT_TRUE(designer->save());
        }
        EXPECT_TRUE(answerBox(QMessageBox::Cancel, [&] { QTest::keyClick(designer.get(), Qt::Key_Escape); }).isEmpty());
        EXPECT_FALSE(designer->isVisible());
    }
}

// ---- Field list ----

TEST_F(ReportWindows, FieldListShowsThePipelinesColumnsAndAFieldIsAddedByPickingOne) {
    // DBQ2's query has no SQL, so running it fails.
    SqliteQuery other{db, "qHeader"};  // its query never set: it cannot run
    DataPipeline DBQ2{"DBQ2", other};
    report.pipelines.push_back(&DBQ2);
    ReportDesigner designer(report);
    designer.show();
    auto* pipeline = child<QComboBox>(designer, "fieldPipeline");
    auto* columns = child<QListWidget>(designer, "fieldList");
    auto* state = child<QLabel>(designer, "fieldListStatus");
    QStringList offered;
    for (int i = 0; i < pipeline->count(); ++i) offered << pipeline->itemText(i);
    // All four names are offered whatever pipelines the report has, and none can be typed in.
    EXPECT_EQ(offered, QStringList({"DBQ1", "DBQ2", "DBQ3", "DBQ4"}));
    EXPECT_FALSE(pipeline->isEditable());

    // A closed dataset: its columns only once the operator asks for its query to run.
    EXPECT_EQ(pipeline->currentText(), "DBQ1");
    EXPECT_EQ(columns->count(), 0);
    EXPECT_EQ(state->text(), "The query of DBQ1 has not run yet. Run query lists its columns.");
    // Opening the designer did not run the query.
    EXPECT_FALSE(query.active());
    child<QPushButton>(designer, "runQueryButton")->click();
    ASSERT_EQ(columns->count(), 2);
    EXPECT_EQ(columns->item(0)->text(), "id");
    EXPECT_EQ(columns->item(1)->text(), "name");

    // Nothing picked: nothing added.
    designer.select(0);
    // The band is selected but no column is picked, so nothing is added and the status line asks
    // for a column.
    child<QPushButton>(designer, "addFieldButton")->click();
    EXPECT_EQ(report.layout.bands[0].elements.size(), 1u);
    EXPECT_EQ(child<QLabel>(designer, "status")->text(), "Pick a column in the field list first.");
    // Double-click on a column adds it.
    const QPoint first = columns->visualItemRect(columns->item(0)).center();
    // The first click selects the row and the double-click adds it as a field, which becomes the
    // selection shown in the editors.
    QTest::mouseClick(columns->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(columns->viewport(), Qt::LeftButton, {}, first);
    ASSERT_EQ(report.layout.bands[0].elements.size(), 2u);
    const ReportElement& added = report.layout.bands[0].elements[1];
    EXPECT_EQ(added.kind, ReportElement::Kind::Field);
    EXPECT_EQ(added.pipeline, "DBQ1");
    EXPECT_EQ(added.field, "id");
    EXPECT_EQ(child<QLineEdit>(designer, "elementField")->text(), "id");

    // A pipeline whose query cannot run says so, naming it; one the report lacks too.
    pipeline->setCurrentText("DBQ2");
    child<QPushButton>(designer, "runQueryButton")->click();
    EXPECT_EQ(columns->count(), 0);
    EXPECT_TRUE(state->text().startsWith("The query of DBQ2 could not run: ")) << state->text().toStdString();
    pipeline->setCurrentText("DBQ3");
    EXPECT_EQ(state->text(), "The report has no pipeline DBQ3.");
    // An open dataset lists its columns at once.
    pipeline->setCurrentText("DBQ1");
    // Run query left DBQ1's dataset open, so switching back lists its columns without another run.
    EXPECT_EQ(columns->count(), 2);
}

// Preview from the designer while a pipeline's query has not run names the pipeline.
TEST_F(ReportWindows, DesignerPreviewNamesAPipelineWhoseQueryHasNotRun) {
    SqliteQuery header{db, "qHeader"};
    DataPipeline DBQ2{"DBQ2", header};
    report.pipelines.push_back(&DBQ2);
    // A summary field on DBQ2, whose query has no SQL and is not open.
    report.layout.bands.push_back({ReportBand::Kind::Summary, 10, "", {dataField("DBQ2", "title")}});
    QtReportUi ui;
    report.ui = &ui;
    ReportDesigner designer(report);
    designer.show();
    bool previewShown = false;
    QTimer watch;
    // The watcher accepts any preview that opens, so a preview cannot block the test, and records
    // that it appeared.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* p = qobject_cast<ReportPreview*>(QApplication::activeModalWidget())) {
            previewShown = true;
            p->accept();
        }
    });
    watch.start(5);
    // The timer and answerBox both watch the active modal widget. Here only a message box must
    // appear.
    const QString text = answerBox(QMessageBox::Ok, [&] { child<QPushButton>(designer, "previewButton")->click(); });
    EXPECT_TRUE(text.startsWith("The query of pipeline DBQ2 has not run yet, so the preview has no data for it."))
        << text.toStdString();
    EXPECT_FALSE(previewShown);

    // Once it has run, the preview shows.
    header.setSQL("SELECT 'Orders' AS title");
    // With DBQ2's query open, Preview shows no box and opens the preview.
    header.open();
    EXPECT_TRUE(answerBox(QMessageBox::Ok, [&] { child<QPushButton>(designer, "previewButton")->click(); }).isEmpty());
    EXPECT_TRUE(previewShown);
}

// ---- Preview ----

class PreviewWindow : public ReportWindows {
protected:
    void SetUp() override {
        ReportWindows::SetUp();
        pages = report.render();
        ASSERT_EQ(pages.pages.size(), 7u);
        report.AllowPrintToFile() = true;
        preview = std::make_unique<ReportPreview>(report, pages);
        preview->resize(600, 700);
        preview->show();
        // An active window gives the preview keyboard focus, which the page-key test relies on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(preview.get()));
        image = child<QLabel>(*preview, "pageImage");
        viewport = child<QScrollArea>(*preview, "pageScroll")->viewport();
    }
    // In logical pixels, the same units as the viewport and atZoom.
    QSize pageSize() const { return image->pixmap().deviceIndependentSize().toSize(); }
    // The page's size on screen at `zoom`.
    QSize atZoom(double zoom) const {
        // Logical DPI over 25.4 gives pixels per mm. At 96 dpi and zoom 1 that is 3.78, so 80 x 40
        // mm becomes 302.4 x 151.2, rounded to 302 x 151.
        const double pxPerMm = preview->logicalDpiX() / 25.4 * zoom;
        return QSize(int(80 * pxPerMm + 0.5), int(40 * pxPerMm + 0.5));
    }
    void wheel(Qt::KeyboardModifiers modifiers, int delta) {
        // A y delta of 120 is one wheel notch.
        QWheelEvent e(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &e);
    }

    ReportPages pages;
    std::unique_ptr<ReportPreview> preview;
    QLabel* image = nullptr;
    QWidget* viewport = nullptr;
};

TEST_F(PreviewWindow, ZoomsToFitToActualSizeAndByStepsAndCtrlWheel) {
    auto* zoomText = child<QLabel>(*preview, "zoomText");
    // Opens on the whole page: as large as the window's width allows (the page is wide).
    EXPECT_EQ(preview->fit(), ReportPreview::Fit::Page);
    EXPECT_LE(pageSize().width(), viewport->width());
    EXPECT_GT(pageSize().width(), viewport->width() - 40);
    // A wider window makes the fitted page larger.
    const int before = pageSize().width();
    preview->resize(800, 700);
    QApplication::processEvents();
    EXPECT_GT(pageSize().width(), before + 150);

    child<QAction>(*preview, "actualSizeAction")->trigger();
    EXPECT_EQ(pageSize(), atZoom(1.0));
    EXPECT_EQ(zoomText->text(), "100 %");
    child<QAction>(*preview, "zoomInAction")->trigger();
    EXPECT_EQ(pageSize(), atZoom(1.25));
    EXPECT_EQ(zoomText->text(), "125 %");
    wheel(Qt::ControlModifier, 120);
    // Each step multiplies by 1.25: 125 x 1.25 = 156.25, shown as "156 %". Two steps down return
    // exactly to 100.
    EXPECT_EQ(zoomText->text(), "156 %");
    wheel(Qt::ControlModifier, -120);
    wheel(Qt::ControlModifier, -120);
    EXPECT_EQ(zoomText->text(), "100 %");
    wheel(Qt::NoModifier, -120);  // scrolls, no zoom
    EXPECT_EQ(zoomText->text(), "100 %");
    for (int i = 0; i < 30; ++i) child<QAction>(*preview, "zoomOutAction")->trigger();
    // Thirty steps out stop at the 10 % floor, and thirty in stop at the 400 % ceiling.
    EXPECT_EQ(zoomText->text(), "10 %");
    for (int i = 0; i < 30; ++i) QTest::keyClick(preview.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(zoomText->text(), "400 %");

    // Fit width: the page as wide as the view less a scroll bar.
    child<QAction>(*preview, "fitWidthAction")->trigger();
    EXPECT_LE(pageSize().width(), viewport->width());
    EXPECT_GT(pageSize().width(), viewport->width() - 60);
}

TEST_F(PreviewWindow, PageKeysAndATypedPageNumberMoveBetweenPages) {
    auto* pageText = child<QLabel>(*preview, "pageText");
    auto* number = child<QLineEdit>(*preview, "pageNumber");
    struct Step {
        std::function<void()> act;
        int page;  // 1-based, afterwards
    };
    // The key steps send to whatever widget has focus, so one must exist.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    const auto key = [&](Qt::Key k) { return [&, k] { QTest::keyClick(QApplication::focusWidget(), k); }; };
    const auto type = [&](const char* text) {
        return [&, text] {
            number->setFocus();
            number->selectAll();
            QTest::keyClicks(number, text);
            QTest::keyClick(number, Qt::Key_Return);
            // Focus goes back to the scroll area so the next page keys are not typed into the line
            // edit.
            child<QScrollArea>(*preview, "pageScroll")->setFocus();
        };
    };
    // Pages are clamped: End, PageDown and PageUp never pass page 1 or page 7, and a typed 70
    // shows page 7. A typed 0 leaves the view on page 7.
    const Step steps[] = {
        {key(Qt::Key_PageDown), 2},
        {key(Qt::Key_PageDown), 3},
        {key(Qt::Key_End), 7},
        {key(Qt::Key_PageDown), 7},
        {key(Qt::Key_PageUp), 6},
        {key(Qt::Key_Home), 1},
        {key(Qt::Key_PageUp), 1},
        {type("5"), 5},
        {type("70"), 7},
        {type("0"), 7},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        s.act();
        // currentPage counts from 0, the label and the line edit from 1.
        EXPECT_EQ(preview->currentPage(), s.page - 1);
        EXPECT_EQ(pageText->text(), QString("Page %1 of 7").arg(s.page));
        EXPECT_EQ(number->text(), QString::number(s.page));
    }
}

TEST_F(PreviewWindow, PrintToFileAsksBeforeItReplacesAFile) {
    struct Case {
        const char* name;
        bool exists;
        QMessageBox::StandardButton answer;
        bool written;
    };
    const Case cases[] = {
        {"new file: no question", false, QMessageBox::No, true},
        {"existing, No: kept", true, QMessageBox::No, false},
        {"existing, Yes: replaced", true, QMessageBox::Yes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(report.TextFileName());
        // The five bytes "earli" of this content show the file was kept.
        if (c.exists) test::writeFile(report.TextFileName(), "earlier");
        const QString text = answerBox(c.answer, [&] { preview->printToFileAction()->trigger(); });
        EXPECT_EQ(text, c.exists ? QString("The file \"%1\" already exists.\nReplace it?")
                                       .arg(QString::fromStdString(report.TextFileName()))
                                 : QString());
        EXPECT_EQ(test::readFile(report.TextFileName()).substr(0, 5), c.written ? "%PDF-" : "earli");
    }
}

// The texts of each page of a PDF file.
std::vector<std::string> pdfPages(const std::string& file) {
    std::string info;
    EXPECT_EQ(test::runCommand("pdfinfo '" + file + "'", &info), 0);
    const auto at = info.find("Pages:");
    const int count = at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
    std::vector<std::string> texts;
    for (int p = 1; p <= count; ++p) {
        std::string text;
        test::runCommand("pdftotext -layout -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + file + "' -",
                         &text);
        texts.push_back(text);
    }
    return texts;
}

TEST_F(PreviewWindow, PrintingHonoursThePageRangeAndCopiesThePrintDialogLeaves) {
    struct Case {
        const char* name;
        QPrinter::PrintRange range;
        int from, to, copies;
        std::vector<std::string> firstRows;  // the first row on each printed page
    };
    // At three rows a page, page k starts at row 3(k - 1) + 1: page 2 starts at row 4, page 3 at
    // row 7 and page 7 at row 19. Two copies repeat the range in order.
    const Case cases[] = {
        {"all pages", QPrinter::AllPages, 0, 0, 1, {"row 1", "row 4", "row 7", "row 10", "row 13", "row 16", "row 19"}},
        {"pages 2 to 3", QPrinter::PageRange, 2, 3, 1, {"row 4", "row 7"}},
        {"pages 2 to 3, two copies", QPrinter::PageRange, 2, 3, 2, {"row 4", "row 7", "row 4", "row 7"}},
        {"last page only", QPrinter::PageRange, 7, 7, 1, {"row 19"}},
        {"current page", QPrinter::CurrentPage, 0, 0, 1, {"row 10"}},
    };
    // showPage counts from 0, so this is page 4, which starts at row 10 and is what CurrentPage
    // prints.
    preview->showPage(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir / (std::string(c.name) + ".pdf")).string();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(file));
        printer.setPrintRange(c.range);
        if (c.range == QPrinter::PageRange) printer.setFromTo(c.from, c.to);
        printer.setCopyCount(c.copies);
        preview->printTo(printer);
        const std::vector<std::string> printed = pdfPages(file);
        ASSERT_EQ(printed.size(), c.firstRows.size());
        for (std::size_t i = 0; i < printed.size(); ++i) {
            const std::string first = printed[i].substr(0, printed[i].find('\n'));
            // Drops the leading spaces that -layout puts before the first row.
            EXPECT_EQ(first.substr(first.find_first_not_of(' ')), c.firstRows[i]) << "page " << i + 1;
        }
    }
}

}  // namespace
}  // namespace norva
