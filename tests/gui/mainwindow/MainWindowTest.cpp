// The main window itself, offscreen, against the real MariaDB: its layout,
// the start-up as the operator sees it, the auto run's end and the settings shortcut.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

#include "FocusKeys.h"
#include "ParameterDb.h"
#include "ProgramFolder.h"
#include "ScriptedDialogs.h"
#include "SqliteFile.h"
#include "TestSupport.h"
#include "app/ExportRunner.h"
#include "app/FFMain.h"
#include "app/RunnerParts.h"
#include "settings/FFSetParameter.h"

namespace fs = std::filesystem;
using namespace norva;
using namespace norva::test;

namespace {

// The folder the program runs from: MyIP.txt, dbsetting.db and parameter.db.
struct DemoFolder {
    TempDir dir{"norva-gui"};

    void writeMyIp(const std::string& database, const std::string& autoFlag) {
        test::writeMyIp(dir.path(), database, autoFlag);
    }

    // A complete folder against the fixture server (or a closed port when `serverDown`).
    void layOut(const std::string& autoFlag, bool serverDown = false) {
        writeMyIp(fixtureValue("mariadb", "DATABASE"), autoFlag);
        writeDbSetting(dir.path(), fixtureValue("mariadb", "HOST"),
                       serverDown ? std::to_string(closedPort()) : fixtureValue("mariadb", "PORT"));
        createParameterDb(dir / "parameter.db");
        addSettings(dir / "parameter.db", {{"ExtractPath", dir.slash()}});
    }

    void addDefinitions() {
        addDefinition(dir / "parameter.db", {{"Seq", "10"}, {"Description", "Orders"}});
        addDefinition(dir / "parameter.db", {{"Seq", "20"}, {"Description", "Invoices"}});
        addDefinition(dir / "parameter.db", {{"Seq", "5"}, {"Description", "Stock"}});
    }

    std::string folder() const { return dir.slash(); }
};

template <typename T>
T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c) ADD_FAILURE() << "no " << name;
    return c;
}

class MainWindowTest : public ::testing::Test {
protected:
    DemoFolder demo;
    ScriptedDialogs dialogs;
    std::unique_ptr<TFMain> window;

    void start() { window = std::make_unique<TFMain>(&dialogs, demo.folder()); }

    // The demo's definitions in the window, shown and ready for keys; false when it never became active.
    bool startActive() {
        demo.layOut("0");
        demo.addDefinitions();
        start();
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    // Runs the event loop until the program ends by itself (true), or gives up after `ms`.
    bool runUntilProgramEnds(int ms) {
        bool gaveUp = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            gaveUp = true;
            QCoreApplication::exit(1);
        });
        guard.start(ms);
        QApplication::exec();
        return !gaveUp;
    }

    void TearDown() override { window.reset(); }
};

TEST_F(MainWindowTest, LayoutHoldsEveryControlCaptionAndSize) {
    demo.layOut("0");
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TFMain& w = *window;

    EXPECT_EQ(w.windowTitle(), "Norva Export Tools");
    EXPECT_EQ(w.size(), QSize(702, 520));
    EXPECT_EQ(w.font().family(), "Tahoma");
    EXPECT_EQ(w.font().pointSize(), 8);

    auto* panel = child<QFrame>(w, "Panel1");
    EXPECT_EQ(panel->height(), 73);
    EXPECT_EQ(panel->y(), 0);
    EXPECT_EQ(panel->width(), 702);

    auto* test = child<QPushButton>(w, "BTest");
    EXPECT_EQ(test->parentWidget(), panel);
    EXPECT_EQ(test->text(), "Test");
    EXPECT_EQ(test->geometry(), QRect(592, 25, 75, 25));

    auto* autoBox = child<QCheckBox>(w, "chkAuto");
    EXPECT_EQ(autoBox->parentWidget(), panel);
    EXPECT_EQ(autoBox->text(), "Auto");
    EXPECT_EQ(autoBox->geometry(), QRect(24, 29, 57, 17));
    EXPECT_FALSE(autoBox->isChecked());

    auto* pages = child<QTabWidget>(w, "PageControl1");
    ASSERT_EQ(pages->count(), 1);
    EXPECT_EQ(pages->widget(0)->objectName(), "TabSheet1");
    EXPECT_EQ(pages->tabText(0), "");

    auto* grid = child<QTableView>(w, "CRDBGrid1");
    EXPECT_EQ(grid->parentWidget(), pages->widget(0));
    EXPECT_EQ(grid->width(), 280);
    EXPECT_EQ(grid->x(), 0);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    ASSERT_EQ(grid->model()->columnCount(), 2);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Seq");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Description");
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(0), 60);
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(1), 60);

    auto* memo = child<QPlainTextEdit>(w, "MInfo");
    EXPECT_EQ(memo->parentWidget(), pages->widget(0));
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->x(), 280);
    EXPECT_EQ(memo->x() + memo->width(), pages->widget(0)->width());

    auto* bar = child<QProgressBar>(w, "pBar");
    EXPECT_EQ(bar->height(), 17);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    auto* status = child<QStatusBar>(w, "SBar");
    EXPECT_EQ(bar->y() + bar->height(), status->y());  // just above the status bar
    auto* panelText = status->findChild<QLabel*>();
    ASSERT_NE(panelText, nullptr);
    EXPECT_EQ(panelText->text(), "Developed by Norva");
    EXPECT_EQ(panelText->minimumWidth(), 50);
    EXPECT_TRUE(panelText->isVisible());

    auto* action = child<QAction>(w, "Action1");
    EXPECT_EQ(action->text(), "Action1");
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1));
    EXPECT_TRUE(w.actions().contains(action));

    EXPECT_EQ(w.TimerAuto->interval(), 1000);
    EXPECT_TRUE(w.TimerAuto->isActive());  // armed by showing the window
    EXPECT_EQ(FMain, &w);
}

TEST_F(MainWindowTest, StartUpShowsTheDefinitionsAndAnEmptyLog) {
    demo.layOut("0");
    demo.addDefinitions();
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    EXPECT_TRUE(dialogs.boxes().empty()) << dialogs.texts().front();
    EXPECT_EQ(child<QPlainTextEdit>(*window, "MInfo")->toPlainText(), "");
    EXPECT_FALSE(child<QCheckBox>(*window, "chkAuto")->isChecked());

    auto* grid = child<QTableView>(*window, "CRDBGrid1");
    const QAbstractItemModel* model = grid->model();
    const std::vector<std::pair<QString, QString>> expected = {{"10", "Orders"}, {"20", "Invoices"}, {"5", "Stock"}};
    ASSERT_EQ(model->rowCount(), static_cast<int>(expected.size()));
    for (int r = 0; r < model->rowCount(); ++r) {
        EXPECT_EQ(model->index(r, 0).data().toString(), expected[r].first) << r;
        EXPECT_EQ(model->index(r, 1).data().toString(), expected[r].second) << r;
    }
    // The first definition is current and selected.
    Dataset& query = window->runner().queryTable();
    EXPECT_EQ(query.recNo(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 0);

    // Choosing a row in the grid makes it the current definition, the one Test runs.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(model->index(2, 1)).center());
    EXPECT_EQ(query.recNo(), 3);
    EXPECT_EQ(query.fieldByName("description").asString(), "Stock");
    // And the grid follows the dataset.
    query.first();
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(0, {}));
}

// Tab and Shift+Tab walk round the window through the log as through any other
// control, and leave no tab character in it.
TEST_F(MainWindowTest, TabMovesOnFromTheLog) {
    ASSERT_TRUE(startActive());
    auto* log = child<QPlainTextEdit>(*window, "MInfo");
    window->runner().UpdateMInfo("Single File process..");
    QCoreApplication::processEvents();
    const QString lines = log->toPlainText();

    child<QTableView>(*window, "CRDBGrid1")->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(focusedControl(), "CRDBGrid1");
    const QStringList order = {"MInfo", "BTest", "chkAuto", "PageControl1", "CRDBGrid1"};
    expectTabCycle(window.get(), order);
    EXPECT_EQ(log->toPlainText().toStdString(), lines.toStdString());
}

TEST_F(MainWindowTest, LogLinesAndProgressShowAtOnce) {
    demo.layOut("0");
    start();
    RunnerView& view = *window;
    auto* memo = child<QPlainTextEdit>(*window, "MInfo");
    view.appendLog("first");
    view.appendLog("two\r\nlines");
    view.appendLog("");
    window->runner().UpdateMInfo("by UpdateMInfo");
    window->runner().put_memo_info("by put_memo_info");
    EXPECT_EQ(memo->toPlainText(), "first\ntwo\nlines\n\nby UpdateMInfo\nby put_memo_info");

    auto* bar = child<QProgressBar>(*window, "pBar");
    view.setProgress(7, 12);
    EXPECT_EQ(bar->maximum(), 12);
    EXPECT_EQ(bar->value(), 7);
}

// Counts the paints of the progress bar and of the log while the event loop is
// busy, and notes the bar's value at each of its paints.
struct PaintCounter : QObject {
    QProgressBar* bar;
    QWidget* log;
    std::vector<int> barValues;
    int logPaints = 0;
    PaintCounter(QProgressBar* b, QWidget* l) : bar(b), log(l) {
        bar->installEventFilter(this);
        log->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (watched == bar)
                barValues.push_back(bar->value());
            else if (watched == log)
                ++logPaints;
        }
        return false;
    }
};

// What the screen shows of `widget` now (the window's painted pixels), against
// the widget drawn afresh from its present state.
QImage onScreen(QWidget& window, QWidget* widget) {
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    return shot.copy(QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage drawnAfresh(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

TEST_F(MainWindowTest, BarAndLogPaintWhileARunBlocksTheEventLoop) {
    constexpr int rows = 5000;
    demo.layOut("0");
    addDefinition(
        demo.dir / "parameter.db",
        {{"Seq", "1"},
         {"Description", "Rows"},
         {"ExtractionMethod", "Single"},
         {"HeaderAndDetail", "0"},
         {"FieldDelimeter", "TAB"},
         {"FieldName4Filename", "fname"},
         {"FieldName4ZipFileName", "zname"},
         {"QueryPending", "SELECT seq, 'rows.txt' AS fname, 'rows' AS zname FROM seq_1_to_" + std::to_string(rows)},
         {"QueryExecAfter", "DO 0"},
         {"ExtractEngine", "RAW"}});
    start();
    ASSERT_TRUE(dialogs.boxes().empty()) << dialogs.texts().front();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* bar = child<QProgressBar>(*window, "pBar");
    auto* memo = child<QPlainTextEdit>(*window, "MInfo");
    QTest::qWait(50);  // the start-up's paints are done

    PaintCounter paints(bar, memo->viewport());
    QSignalSpy barSet(bar, &QProgressBar::valueChanged);
    // The click runs the whole export before the event loop gets control again.
    child<QPushButton>(*window, "BTest")->click();
    ASSERT_TRUE(dialogs.boxes().empty()) << dialogs.texts().front();
    EXPECT_TRUE(fs::exists(demo.dir / "rows.zip"));

    // The bar painted as the rows went by, forward only, up to the last row.
    ASSERT_GE(paints.barValues.size(), 20u);
    EXPECT_TRUE(std::is_sorted(paints.barValues.begin(), paints.barValues.end()));
    EXPECT_EQ(paints.barValues.back(), rows);
    EXPECT_EQ(bar->maximum(), rows);
    // Set when its filled width or percentage changes, never once per row.
    EXPECT_LE(barSet.count(), bar->width() + 101 + 2);
    ASSERT_FALSE(barSet.isEmpty());
    EXPECT_EQ(barSet.last().at(0).toInt(), rows);

    // The log painted too, and the run's end left its last lines on screen: the
    // packing's lines follow each other too fast for a paint of their own.
    EXPECT_GE(paints.logPaints, 1);
    const QString log = memo->toPlainText();
    EXPECT_TRUE(log.startsWith(QStringLiteral("Zip file process...\nBaseDirectory : "))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("rows.zip"))) << log.toStdString();
    EXPECT_TRUE(onScreen(*window, memo->viewport()) == drawnAfresh(memo->viewport()))
        << "the screen shows an older log";
}

TEST_F(MainWindowTest, BusyLogShowsEveryLineInOrderWithoutAPaintPerLine) {
    demo.layOut("0");
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* memo = child<QPlainTextEdit>(*window, "MInfo");
    QTest::qWait(50);
    PaintCounter paints(child<QProgressBar>(*window, "pBar"), memo->viewport());

    // A busy run: status lines that ask to be shown, and an upload's block lines
    // that do not, without the event loop in between.
    ExportRunner& runner = window->runner();
    QStringList expected;
    QElapsedTimer busy;
    busy.start();
    for (int i = 0; i < 300; ++i) {
        const std::string status = "step " + std::to_string(i) + (i % 50 == 0 ? "\r\nsecond line" : "");
        runner.UpdateMInfo(status);
        expected << QString::fromStdString(status).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        runner.ScSFTPClientSuccess("write", "file.txt", {});
        expected << QStringLiteral("File uploaded");
    }
    runner.put_memo_info("sFTP uploaded..");
    expected << QStringLiteral("sFTP uploaded..");
    const qint64 took = busy.elapsed();

    EXPECT_EQ(memo->toPlainText(), expected.join(QLatin1Char('\n')));
    // At most one paint per few tens of milliseconds, plus the first.
    EXPECT_LE(paints.logPaints, took / 20 + 2) << took << " ms";

    // A box opens over the log as it stands: the last line is on screen,
    // scrolled into view, although no paint was due.
    QImage shownWithBox, drawnWithBox;
    dialogs.onBox = [&](const Box&) {
        shownWithBox = onScreen(*window, memo->viewport());
        drawnWithBox = drawnAfresh(memo->viewport());
    };
    // The first may be painted at once; the second then waits for the interval.
    runner.UpdateMInfo("nearly the last line");
    runner.UpdateMInfo("last line before the box");
    window->dialogs().information("Norvaexporttools", "Done");
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_TRUE(shownWithBox == drawnWithBox) << "the box opened over an older log";
    const QScrollBar* scroll = memo->verticalScrollBar();
    EXPECT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_TRUE(memo->toPlainText().endsWith(
        QStringLiteral("sFTP uploaded..\nnearly the last line\nlast line before the box")));
}

TEST_F(MainWindowTest, SshConnectionClosedByTheServerIsLoggedWhileTheWindowWaits) {
    demo.layOut("0");
    start();
    auto* memo = child<QPlainTextEdit>(*window, "MInfo");
    // The server behind CLOSE_PORT ends every connection shortly after the login.
    TempDir keys("norva-keys");
    writeFile(keys / "127.0.0.1.key", fixtureValue("sftp", "ODD_HOSTKEY_LINE") + "\n");
    RunnerParts parts(window->runner());
    parts.ScSFTP.ScFileStorage1.setFolder(keys.path());
    parts.ScSFTP.connect({demo.folder(), "127.0.0.1", fixtureValue("sftp", "CLOSE_PORT"), fixtureValue("sftp", "USER"),
                          fixtureValue("sftp", "PASSWORD"), ""});
    EXPECT_EQ(memo->toPlainText(), "SSH Connected");

    QElapsedTimer waited;
    waited.start();
    while (memo->toPlainText() == "SSH Connected" && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(memo->toPlainText(), "SSH Connected\nSSH Disconnected");
}

TEST_F(MainWindowTest, ServerDownShowsTheFailureAndLeavesTheWindowIdle) {
    demo.layOut("1", /*serverDown=*/true);
    demo.addDefinitions();
    start();

    ASSERT_EQ(dialogs.boxes().size(), 1u) << ::testing::PrintToString(dialogs.texts());
    const Box& box = dialogs.boxes()[0];
    EXPECT_EQ(box.kind, Box::Kind::Error);
    EXPECT_EQ(box.text.rfind("Failed connecting server \r\n\"" + fixtureValue("mariadb", "DATABASE") + "\"\r\n\"" +
                                 fixtureValue("mariadb", "HOST") + "\"\r\n",
                             0),
              0u)
        << box.text;
    EXPECT_EQ(box.text.find(fixtureValue("mariadb", "PASSWORD")), std::string::npos);

    EXPECT_EQ(child<QPlainTextEdit>(*window, "MInfo")->toPlainText(), "MInfo");
    EXPECT_FALSE(child<QCheckBox>(*window, "chkAuto")->isChecked());
    EXPECT_EQ(child<QTableView>(*window, "CRDBGrid1")->model()->rowCount(), 0);

    // The auto timer's tick runs nothing: the window stays open and quiet.
    window->show();
    ASSERT_TRUE(window->TimerAuto->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!window->TimerAuto->isActive(), 5000);
    QTest::qWait(50);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(dialogs.boxes().size(), 1u);

    // Test fails on the closed table with a standard error box.
    child<QPushButton>(*window, "BTest")->click();
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(dialogs.boxes()[1].kind, Box::Kind::Error);
    EXPECT_EQ(dialogs.boxes()[1].caption, "Norvaexporttools");
    EXPECT_FALSE(dialogs.boxes()[1].text.empty());
}

struct StartFailure {
    const char* name;
    std::function<void(DemoFolder&)> spoil;
    std::string (*expectedText)(const DemoFolder&);
    bool autoTicked;  // the Auto box is ticked before parameter.db is touched
};

void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }

class StartFailureTest : public MainWindowTest, public ::testing::WithParamInterface<StartFailure> {};

// A failing start-up step shows its message in the standard error box; the
// window is still created, with the layout's memo text and an empty grid.
TEST_P(StartFailureTest, ShowsTheStandardErrorBoxAndAnIdleWindow) {
    demo.layOut("1");
    demo.addDefinitions();
    GetParam().spoil(demo);
    start();

    ASSERT_EQ(dialogs.boxes().size(), 1u) << ::testing::PrintToString(dialogs.texts());
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
    EXPECT_EQ(dialogs.boxes()[0].caption, "Norvaexporttools");
    EXPECT_EQ(dialogs.boxes()[0].text, GetParam().expectedText(demo));
    EXPECT_EQ(child<QPlainTextEdit>(*window, "MInfo")->toPlainText(), "MInfo");
    EXPECT_EQ(child<QTableView>(*window, "CRDBGrid1")->model()->rowCount(), 0);
    EXPECT_EQ(child<QCheckBox>(*window, "chkAuto")->isChecked(), GetParam().autoTicked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartFailureTest,
    ::testing::Values(StartFailure{"MyIpCannotBeWritten",
                                   [](DemoFolder& d) {
                                       fs::remove(d.dir / "MyIP.txt");
                                       fs::create_directory(d.dir / "MyIP.txt");
                                   },
                                   [](const DemoFolder&) { return std::string("File access denied."); }, false},
                      StartFailure{"ParameterDbMissing", [](DemoFolder& d) { fs::remove(d.dir / "parameter.db"); },
                                   [](const DemoFolder& d) {
                                       return "Database file \"" + (d.dir / "parameter.db").string() +
                                              "\" does not exist.";
                                   },
                                   true},
                      StartFailure{"QueryTableMissing",
                                   [](DemoFolder& d) { sqlExec(d.dir / "parameter.db", "DROP TABLE query"); },
                                   [](const DemoFolder&) { return std::string("no such table: query."); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, AutoRunOverAnEmptyTableClosesTheProgram) {
    demo.layOut("1");
    start();
    EXPECT_TRUE(dialogs.boxes().empty()) << dialogs.texts().front();
    EXPECT_TRUE(child<QCheckBox>(*window, "chkAuto")->isChecked());
    window->show();
    EXPECT_TRUE(runUntilProgramEnds(10000));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST(Program, AutoRunOverAnEmptyTableEndsTheProgram) {
    DemoFolder demo;
    demo.layOut("1");
    fs::copy_file(NORVA_PROGRAM, demo.dir / "NorvaExportTools");
    std::string output;
    int rc = runCommand(
        "cd '" + demo.dir.path().string() + "' && QT_QPA_PLATFORM=offscreen timeout 60 ./NorvaExportTools 2>&1",
        &output);
    EXPECT_EQ(rc, 0) << output;
    // The start-up read the folder's own MyIP.txt and left it as it was.
    EXPECT_EQ(readFile(demo.dir / "MyIP.txt"), "#Database Name\r\n" + fixtureValue("mariadb", "DATABASE") +
                                                   "\r\n#Server IP\r\nLocalhost\r\n#Port No\r\n3306\r\n#Auto\r\n1\r\n");
}

TEST_F(MainWindowTest, MissingSettingsFileEndsTheProgram) {
    // Nothing beside the executable, nor up to five folders above the working folder.
    TempDir work{"norva-gui-cwd"};
    const fs::path deep = work.path() / "a" / "b" / "c" / "d" / "e";
    fs::create_directories(deep);
    const fs::path previous = fs::current_path();
    fs::current_path(deep);
    demo.writeMyIp("backend", "1");
    start();
    fs::current_path(previous);

    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
    EXPECT_EQ(dialogs.boxes()[0].text, "Missing DB Setting");
    EXPECT_FALSE(fs::exists(demo.dir / "dbsetting.db"));
    EXPECT_FALSE(fs::exists(work.path() / "dbsetting.db"));
    window->show();
    EXPECT_TRUE(runUntilProgramEnds(10000));
}

TEST_F(MainWindowTest, ShortcutOpensTheModalSettingsWindow) {
    ASSERT_TRUE(startActive());
    Dataset& query = window->runner().queryTable();
    query.setRecNo(2);

    QString title;
    bool modal = false;
    QWidget* owner = nullptr;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            title = w->windowTitle();
            modal = w->isModal();
            owner = w->parentWidget();
            w->close();
        }
    });
    closer.start(20);
    QTest::keyClick(window.get(), Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
    closer.stop();

    EXPECT_EQ(title, "Setup Parameter");
    EXPECT_TRUE(modal);
    EXPECT_EQ(owner, window.get());
    // Released once control is back in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FSetParameter.isNull());
    EXPECT_TRUE(window->findChildren<TFSetParameter*>().isEmpty());
    // Back in the main window with the same current rows.
    EXPECT_EQ(query.recNo(), 2);
    EXPECT_EQ(child<QTableView>(*window, "CRDBGrid1")->currentIndex().row(), 1);
}

}  // namespace
