// "Edit RBuilder Format" of the settings window: the designer opens on the
// current definition's template with its pending rows, without a question,
// and saves to the template's path beside the executable.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "ScriptedReportUi.h"
#include "SettingsWindowFixture.h"
#include "WhileModal.h"
#include "platform/report/QtReportUi.h"
#include "platform/report/ReportCanvas.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportPreview.h"

namespace fs = std::filesystem;
using namespace norva;
using namespace norva::test;

namespace {

class TemplateDesignerTest : public SettingsWindowFixture {
protected:
    ScriptedReportUi reportUi;

    void mainWindowStarted() override { parts().ppReport.ui = &reportUi; }

    // A definition whose pending row names the file "orders.txt".
    void startWith(const std::string& engine, const std::string& rtm, const SqlRow& changes = {}) {
        addSettings(db(), {{"ExtractPath", out.slash()}});
        SqlRow row = {{"QueryPending", "select 'orders.txt' as fname, 7 as a union all select 'second.txt', 8"},
                      {"ExtractEngine", engine},
                      {"rtm_filename", rtm}};
        row.insert(row.end(), changes.begin(), changes.end());
        addDefinition(db(), definitionRow(row));
        start();
    }

    // The menu entry, as the operator picks it.
    void editFormat() { form->EditRBuilderFormat1->trigger(); }

    // Picks the menu entry and runs `act` in the program's designer once it
    // shows; false when it never showed.
    bool inDesigner(const std::function<void(ReportDesigner&)>& act) {
        return whileModal<ReportDesigner>(act, [this] { editFormat(); });
    }

    static ReportTemplate layoutOfWidth(double width) {
        ReportTemplate t;
        t.page.width = width;
        t.dataPipeline = "DBQ1";
        t.output.device = OutputSettings::Pdf;
        t.output.textFileName = "/from/the/template.pdf";
        ReportBand band;
        band.elements.push_back({});
        band.elements[0].kind = ReportElement::Kind::Field;
        band.elements[0].pipeline = "DBQ1";
        band.elements[0].field = "fname";
        t.bands.push_back(band);
        return t;
    }

    std::vector<ReportWindow> designers() const {
        std::vector<ReportWindow> d;
        for (const ReportWindow& w : reportUi.windows)
            if (w.kind == ReportWindow::Kind::Designer) d.push_back(w);
        return d;
    }
};

TEST_F(TemplateDesignerTest, ExistingTemplateIsLoadedAndSavingRewritesIt) {
    for (const char* engine : {"RBuilder", "RAW"}) {
        SCOPED_TRACE(engine);
        TearDown();
        SetUp();
        reportUi.windows.clear();
        // Neither the before-script, the user variables nor the loop query run first.
        startWith(engine, "orders",
                  {{"set_var_query_bf_pending", "select * from no_such_table"},
                   {"SetVar1", "fname"},
                   {"QueryLoop", "select * from no_such_table"}});
        const fs::path file = dir / "orders.rtm";
        layoutOfWidth(123).save(file.string());
        double widthInDesigner = 0;
        reportUi.onDesigner = [&](Report& report) {
            widthInDesigner = report.layout.page.width;
            report.layout.page.width = 150;
            report.saveToFile();
        };
        editFormat();

        EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
        ASSERT_EQ(designers().size(), 1u);
        EXPECT_EQ(reportUi.windows.size(), 1u);  // no preview, no print dialog
        EXPECT_EQ(designers()[0].templateFileName, file.string());
        EXPECT_EQ(designers()[0].textFileName, out.slash() + "orders.pdf");
        EXPECT_EQ(widthInDesigner, 123);
        EXPECT_EQ(ReportTemplate::load(file.string()).page.width, 150);
        // Nothing printed; the pending rows stay open for the report.
        EXPECT_FALSE(fs::exists(out / "orders.pdf"));
        EXPECT_TRUE(parts().qPending.active());
        EXPECT_FALSE(parts().ppReport.AllowPrintToFile());
    }
}

TEST_F(TemplateDesignerTest, MissingTemplateOpensAtOnceOnTheLayoutInMemory) {
    struct Case {
        const char* engine;
        const char* rtm;
        const char* file;  // expected template file beside the executable
    };
    const Case cases[] = {
        {"RBuilder", "orders", "orders.rtm"},
        {"RAW", "orders", "orders.rtm"},
        {"RBuilder", "", ".rtm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.engine) + " '" + c.rtm + "'");
        TearDown();
        SetUp();
        reportUi.windows.clear();
        fs::remove(dir / c.file);  // saved by an earlier case
        startWith(c.engine, c.rtm);
        // What an earlier export left in the report.
        parts().ppReport.layout = layoutOfWidth(77);
        parts().ppReport.TextFileName() = "/earlier/export.pdf";
        reportUi.onDesigner = [](Report& report) { report.saveToFile(); };
        editFormat();

        EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
        ASSERT_EQ(designers().size(), 1u);
        EXPECT_EQ(designers()[0].templateFileName, dir.slash() + c.file);
        EXPECT_EQ(designers()[0].textFileName, "/earlier/export.pdf");
        ASSERT_TRUE(fs::is_regular_file(dir / c.file));
        ReportTemplate saved = layoutOfWidth(77);
        saved.output.textFileName = "/earlier/export.pdf";
        EXPECT_EQ(ReportTemplate::load((dir / c.file).string()), saved);
    }
}

TEST_F(TemplateDesignerTest, FailuresShowTheErrorBoxBeforeTheDesigner) {
    struct Case {
        const char* name;
        SqlRow changes;
        bool garbageTemplate;
    };
    const Case cases[] = {
        {"pending query fails", {{"QueryPending", "select * from no_such_table"}}, false},
        {"name column missing", {{"FieldName4Filename", "nosuchcolumn"}}, false},
        {"no pending rows", {{"QueryPending", "select 'a.txt' as fname from dual where 1 = 0"}}, false},
        {"NULL name", {{"QueryPending", "select null as fname"}}, false},
        {"name leading out of the folder", {{"QueryPending", "select '../outside.txt' as fname"}}, false},
        {"template that is no template", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        reportUi.windows.clear();
        startWith("RBuilder", "orders", c.changes);
        if (c.garbageTemplate) writeFile(dir / "orders.rtm", "not a template");
        editFormat();
        ASSERT_EQ(dialogs.boxes().size(), 1u) << ::testing::PrintToString(dialogs.texts());
        EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
        EXPECT_EQ(dialogs.boxes()[0].caption, "Norvaexporttools");
        EXPECT_FALSE(dialogs.boxes()[0].text.empty());
        EXPECT_TRUE(reportUi.windows.empty());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(fs::exists(dir / "orders.rtm"), c.garbageTemplate);
    }
}

TEST_F(TemplateDesignerTest, ProgramDesignerIsModalOverTheSettingsWindowAndFreedAfter) {
    startWith("RBuilder", "orders");
    QtReportUi programWindows(main.get());
    parts().ppReport.ui = &programWindows;
    QWidget* owner = nullptr;
    bool modal = false;
    EXPECT_TRUE(inDesigner([&](ReportDesigner& d) {
        owner = d.parentWidget();
        modal = d.isModal();
        d.reject();
    }));
    EXPECT_EQ(owner, form.get());
    EXPECT_TRUE(modal);
    EXPECT_TRUE(form->findChildren<ReportDesigner*>().isEmpty());
    EXPECT_TRUE(main->findChildren<ReportDesigner*>().isEmpty());
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
}

// The operator's way in the program's own designer: a column of the pending
// rows picked from the field list, dragged into place with the mouse, saved;
// the next load of the template has it where the mouse left it.
TEST_F(TemplateDesignerTest, ProgramDesignerAddsAPendingColumnMovesItWithTheMouseAndSaves) {
    startWith("RBuilder", "orders");
    const fs::path file = dir / "orders.rtm";
    layoutOfWidth(123).save(file.string());
    QtReportUi programWindows(main.get());
    parts().ppReport.ui = &programWindows;
    QStringList columns;
    bool modifiedAfterSave = true;
    EXPECT_TRUE(inDesigner([&](ReportDesigner& d) {
        // The pending query is open: its columns are listed without running it again.
        auto* list = d.findChild<QListWidget*>("fieldList");
        for (int i = 0; i < list->count(); ++i) columns << list->item(i)->text();
        d.select(0);
        list->setCurrentRow(1);
        d.findChild<QPushButton*>("addFieldButton")->click();
        ReportCanvas* canvas = d.canvas();
        const QPoint from = canvas->elementRect(0, 1).center().toPoint();
        const QPoint to = from + QPoint(int(10.3 * canvas->pxPerMm()), 0);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, (from + to) / 2);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        d.findChild<QPushButton*>("saveButton")->click();
        // Saved: closing asks nothing.
        modifiedAfterSave = d.isModified();
        d.reject();
    }));

    EXPECT_EQ(columns, QStringList({"fname", "a"}));
    EXPECT_FALSE(modifiedAfterSave);
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
    const ReportTemplate saved = ReportTemplate::load(file.string());
    ASSERT_EQ(saved.bands.at(0).elements.size(), 2u);
    const ReportElement& added = saved.bands[0].elements[1];
    EXPECT_EQ(added.kind, ReportElement::Kind::Field);
    EXPECT_EQ(added.pipeline, "DBQ1");
    EXPECT_EQ(added.field, "a");
    EXPECT_EQ(added.x, 52);  // placed at 42 mm, right of the first field, moved 10.3 mm
    EXPECT_EQ(added.y, 0);
}

// "Run query" lists the columns of this definition's own queries, run on a
// query of the designer's: never those another export left in a pipeline,
// whose datasets stay as they were.
TEST_F(TemplateDesignerTest, RunQueryListsTheColumnsOfThisDefinitionsQueries) {
    startWith("RBuilder", "orders",
              {{"QueryHeader", "select 'Statement' as title, 3 as pages"},
               {"QueryDetail", " \r\n"},
               {"QueryFooter", "select total from no_such_table"}});
    // What an earlier export of another definition left in the pipelines.
    parts().qHeader.setSQL("select 'other' as other_column");
    parts().qHeader.open();
    parts().qFooter.setSQL("select 1 as old_total");
    parts().qFooter.open();
    QtReportUi programWindows(main.get());
    parts().ppReport.ui = &programWindows;

    struct Case {
        const char* pipeline;
        bool run;
        QStringList columns;
        std::string status;
    };
    const std::string missing = "Table '" + fixtureValue("mariadb", "DATABASE") + ".no_such_table' doesn't exist";
    const Case cases[] = {
        {"DBQ2", false, {}, "The query of DBQ2 has not run yet. Run query lists its columns."},
        {"DBQ2", true, {"title", "pages"}, "Columns of DBQ2: pick one and Add field, or double-click it."},
        {"DBQ3",
         true,
         {},
         "The query of DBQ3 could not run: this definition has no query for it (QueryDetail is empty)"},
        {"DBQ4", false, {}, "The query of DBQ4 has not run yet. Run query lists its columns."},
        {"DBQ4", true, {}, "The query of DBQ4 could not run: " + missing},
        // Listed again without running.
        {"DBQ2", false, {"title", "pages"}, "Columns of DBQ2: pick one and Add field, or double-click it."},
        {"DBQ1", false, {"fname", "a"}, "Columns of DBQ1: pick one and Add field, or double-click it."},
    };
    EXPECT_TRUE(inDesigner([&](ReportDesigner& d) {
        auto* pipeline = d.findChild<QComboBox*>("fieldPipeline");
        auto* list = d.findChild<QListWidget*>("fieldList");
        auto* status = d.findChild<QLabel*>("fieldListStatus");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.pipeline) + (c.run ? " run" : ""));
            // Chosen with the arrow keys, the query run with a click.
            pipeline->setFocus();
            for (int i = 0; i < 4 && pipeline->currentText() != c.pipeline; ++i)
                QTest::keyClick(pipeline,
                                pipeline->findText(c.pipeline) > pipeline->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
            if (pipeline->currentText() != c.pipeline) {
                ADD_FAILURE() << "not chosen";
                continue;
            }
            if (c.run) QTest::mouseClick(d.findChild<QPushButton*>("runQueryButton"), Qt::LeftButton);
            QStringList columns;
            for (int i = 0; i < list->count(); ++i) columns << list->item(i)->text();
            EXPECT_EQ(columns.join(", ").toStdString(), c.columns.join(", ").toStdString());
            EXPECT_EQ(status->text().toStdString(), c.status);
        }
        d.reject();
    }));
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
    EXPECT_EQ(parts().qHeader.sql(), "select 'other' as other_column");
    EXPECT_EQ(parts().qHeader.fieldNames(), std::vector<std::string>{"other_column"});
    EXPECT_FALSE(parts().qDetail.active());
    EXPECT_EQ(parts().qFooter.fieldNames(), std::vector<std::string>{"old_total"});
    EXPECT_EQ(parts().qPending.fieldNames(), (std::vector<std::string>{"fname", "a"}));
    EXPECT_EQ(parts().ppReport.designerColumns, nullptr);
}

// The header pipeline's query has never run in this program run: the
// designer's preview names the pipeline rather than passing on the server's
// "Query was empty".
TEST_F(TemplateDesignerTest, ProgramDesignerPreviewNamesAPipelineWhoseQueryHasNotRun) {
    startWith("RBuilder", "orders");
    ReportTemplate t = layoutOfWidth(123);
    ReportElement title;
    title.kind = ReportElement::Kind::Field;
    title.pipeline = "DBQ2";
    title.field = "title";
    t.bands.push_back({ReportBand::Kind::Summary, 10, "", {title}});
    t.save((dir / "orders.rtm").string());
    QtReportUi programWindows(main.get());
    parts().ppReport.ui = &programWindows;
    QString message;
    bool previewShown = false;
    // Two timers: a timer does not fire again while its own handler waits in a box.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            message = box->text();
            box->accept();
        } else if (qobject_cast<ReportPreview*>(modal)) {
            previewShown = true;
            modal->close();
        }
    });
    answer.start(10);
    EXPECT_TRUE(inDesigner([](ReportDesigner& d) {
        d.findChild<QPushButton*>("previewButton")->click();
        d.reject();
    }));

    EXPECT_TRUE(message.startsWith("The query of pipeline DBQ2 has not run yet, so the preview has no data for it."))
        << message.toStdString();
    EXPECT_TRUE(message.contains("Query was empty")) << message.toStdString();
    EXPECT_FALSE(previewShown);
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
}

}  // namespace
