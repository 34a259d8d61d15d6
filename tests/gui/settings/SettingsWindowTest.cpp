// The settings window offscreen, on a real parameter.db and the MariaDB test
// server: its layout, the data-aware controls with and without automatic
// editing, the navigators, Test and Locate.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <qpa/qwindowsysteminterface.h>

#include <filesystem>
#include <memory>

#include "FocusKeys.h"
#include "ParameterDb.h"
#include "ProgramFolder.h"
#include "ScriptedDialogs.h"
#include "SettingsWindowFixture.h"
#include "SqliteFile.h"
#include "TestSupport.h"
#include "app/ExportRunner.h"
#include "app/FFMain.h"
#include "platform/crypto/SecretProtection.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DataControls.h"
#include "settings/FFSetParameter.h"

namespace fs = std::filesystem;
using namespace norva;
using namespace norva::test;

namespace {

// A definition that exports one RAW file named by its pending row.
SqlRow definition(const std::string& seq, const std::string& description, const std::string& fileName) {
    // Builds one definition row through definitionRow. The pending query is a single literal row
    // whose fname column names the output file and whose column a is 7. For example,
    // definition("10", "Orders", "orders.txt") leads the RAW exports below to write orders.txt
    // holding "7\r\n". The closing statement adds one row to the temporary runs table, so runs()
    // counts the exports that got that far.
    return definitionRow({{"Seq", seq},
                          {"Description", description},
                          {"QueryPending", "select '" + fileName + "' as fname, 7 as a"},
                          {"QueryExecAfter", "insert into runs values (1)"}});
}

// Fixture for the settings window tests. It adds short names for the two datasets, statements on
// the runner's MySQL session, navigator clicks, focus moves, a scripted file chooser, indicator
// clicks and the state of a radio group's buttons. Each test adds rows to parameter.db first and
// then calls start().
class SettingsWindowTest : public SettingsWindowFixture {
protected:
    // A table for the definitions' closing statement, on the runner's own session.
    void mainWindowStarted() override { mysql("create temporary table runs (n int)"); }

    // One parameter row whose ExtractPath is the test's output folder, so RAW exports write their
    // files under `out`.
    void withSettings() { addSettings(db(), {{"ExtractPath", out.slash()}}); }

    // TQuery is the dataset behind SQuery. The layout test checks this, so query() is what the
    // Query page's controls edit.
    Dataset& query() { return parts().TQuery; }
    // TParameter is the dataset behind SParameter, which the Parameter page's controls edit.
    Dataset& parameter() { return parts().TParameter; }

    // A statement on the runner's own MySQL session (temporary tables are seen by the exports).
    void mysql(const std::string& sql) {
        // Closes qGeneral before setting the SQL, so a result left open by runs() does not carry
        // over. It uses execute, because these statements return no rows.
        MysqlQuery& q = parts().qGeneral;
        q.close();
        q.setSQL(sql);
        q.execute();
    }
    // Reads count(*) from runs on the same session that created the temporary table. Another
    // session would not see that table.
    std::int64_t runs() {
        MysqlQuery& q = parts().qGeneral;
        q.close();
        q.setSQL("select count(*) from runs");
        q.open();
        // Column 0 is the count. The query is closed again afterwards, so the next mysql() starts
        // on a closed dataset.
        const std::int64_t n = q.field(0).asInteger();
        q.close();
        return n;
    }

    // Clicks the button itself rather than calling the dataset. The navigator's own handling then
    // runs: the required-field warnings, the delete confirmation and the enabled states.
    void nav(const char* navigator, DBNavigator::NavigateBtn which) {
        w<DBNavigator>(navigator)->button(which)->click();
    }

    // Moves the focus away from the control being typed in.
    void leaveControl() {
        // Focus goes to the grid on the Query page (index 0) and to the Locate button on the
        // Parameter page. Both targets lie outside the bound edits. processEvents lets the
        // focus-out handling run before the test asserts anything.
        QWidget* elsewhere = w<QTabWidget>("PageControl1")->currentIndex() == 0
                                 ? static_cast<QWidget*>(w<QTableView>("CRDBGrid1"))
                                 : static_cast<QWidget*>(w<QPushButton>("Button2"));
        elsewhere->setFocus();
        QCoreApplication::processEvents();
    }

    // Replaces the open-file dialog. The lambda returns `file`, and std::nullopt plays the
    // operator cancelling the dialog.
    void chooseFile(std::optional<QString> file) {
        OpenFileDialog::setChooserForTesting([file](QWidget*) { return file; });
    }

    // Clicks a check box or radio button on its indicator, as the operator does.
    static void clickOn(QAbstractButton* button) {
        // x = 6 lands on the indicator at the left of the button, and the height halved gives its
        // vertical middle, as a mouse click would.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    // One entry per button, in the link's button order. Every entry is false when the field holds
    // a value that the group does not offer.
    std::vector<bool> radioStates(const char* group) {
        std::vector<bool> states;
        auto* link = dynamic_cast<DBRadioGroupLink*>(form->linkOf(QString::fromLatin1(group)));
        for (QRadioButton* b : link->buttons()) states.push_back(b->isChecked());
        return states;
    }
};

// ---- Layout ----

TEST_F(SettingsWindowTest, LayoutHoldsEveryControlWithItsLabelAndColumn) {
    // Two definitions and one parameter row, so the grid and both navigators have data while the
    // layout is measured.
    withSettings();
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    addDefinition(db(), definition("20", "Invoices", "invoices.txt"));
    start();
    TFSetParameter& f = *form;
    // The window's fixed size and font, checked exactly in pixels and points.
    EXPECT_EQ(f.size(), QSize(1004, 561));
    EXPECT_EQ(f.font().family(), "Tahoma");
    EXPECT_EQ(f.font().pointSize(), 8);

    // The page control holds exactly two tabs, Query and then Parameter. It starts on Query and
    // fills the whole form.
    auto* pages = w<QTabWidget>("PageControl1");
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->widget(0)->objectName(), "TabSheet1");
    EXPECT_EQ(pages->tabText(0), "Query");
    EXPECT_EQ(pages->widget(1)->objectName(), "TabSheet2");
    EXPECT_EQ(pages->tabText(1), "Parameter");
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(pages->geometry(), f.rect());

    // Panel1 sits at the top of the Query page with a fixed height of 385. The grid is later
    // expected to start right below it.
    auto* panel1 = w<QFrame>("Panel1");
    EXPECT_EQ(panel1->height(), 385);
    EXPECT_EQ(panel1->y(), 0);
    EXPECT_EQ(panel1->width(), pages->widget(0)->width());
    auto* panel2 = w<QFrame>("Panel2");
    EXPECT_EQ(panel2->parentWidget(), pages->widget(1));

    // One bound control: its object name, the text that labels it, the table column, the widget
    // that parents it and the data source.
    struct Bound {
        const char* control;
        const char* label;  // label text, or the control's own caption
        const char* column;
        const char* panel;
        const char* source;
    };
    // Every data-aware control of both pages. The count check after the loop makes this list
    // complete: no other link exists on the form.
    const Bound bound[] = {
        {"DBComboBox1", "Extraction Engine", "ExtractEngine", "Panel1", "SQuery"},
        {"DBEdit15", "rtm Filename", "rtm_filename", "Panel1", "SQuery"},
        {"DBCheckBox4", "Single Zip File", "SingleZipFile", "Panel1", "SQuery"},
        {"DBEdit1", "Seqence", "Seq", "Panel1", "SQuery"},
        {"DBEdit2", "Description", "Description", "Panel1", "SQuery"},
        {"DBRadioGroup1", "File Extraction Method", "ExtractionMethod", "Panel1", "SQuery"},
        {"DBCheckBox1", "With Field Name", "WithFieldName", "Panel1", "SQuery"},
        {"DBCheckBox2", "Header && Detail", "HeaderAndDetail", "Panel1", "SQuery"},
        {"DBEdit3", "Delimeter", "FieldDelimeter", "Panel1", "SQuery"},
        {"DBEdit4", "Field Name for File Name", "FieldName4Filename", "Panel1", "SQuery"},
        {"DBEdit5", "Field Name for Zip File", "FieldName4ZipFileName", "Panel1", "SQuery"},
        {"DBMemo7", "Query Loop", "QueryLoop", "Panel1", "SQuery"},
        {"DBMemo6", "Set Var Query Before Pending", "set_var_query_bf_pending", "Panel1", "SQuery"},
        {"DBMemo1", "Pending Query / RQ1", "QueryPending", "Panel1", "SQuery"},
        {"DBEdit6", "Set Var 1", "SetVar1", "Panel1", "SQuery"},
        {"DBEdit7", "Set Var 2", "SetVar2", "Panel1", "SQuery"},
        {"DBEdit8", "Set Var 3", "SetVar3", "Panel1", "SQuery"},
        {"DBMemo2", "Query Header / RQ2", "QueryHeader", "Panel1", "SQuery"},
        {"DBMemo3", "Query Detail / RQ3", "QueryDetail", "Panel1", "SQuery"},
        {"DBMemo5", "Query Footer / RQ4", "QueryFooter", "Panel1", "SQuery"},
        {"DBMemo4", "Query Exec After", "QueryExecAfter", "Panel1", "SQuery"},
        {"DBEdit9", "Extract Path", "ExtractPath", "Panel2", "SParameter"},
        {"DBEdit10", "Host", "ftp_host", "GroupBox1", "SParameter"},
        {"DBEdit14", "Port No", "ftp_portno", "GroupBox1", "SParameter"},
        {"DBEdit11", "User Name", "ftp_username", "GroupBox1", "SParameter"},
        {"DBEdit12", "Password", "ftp_password", "GroupBox1", "SParameter"},
        {"DBEdit13", "Dir", "ftp_changedir", "GroupBox1", "SParameter"},
        {"DBOPtions", "Options", "ftp_enable", "GroupBox1", "SParameter"},
    };
    // For each control, checks that the control exists, the column and source of its link, its
    // parent panel and the text the operator reads beside it.
    for (const Bound& b : bound) {
        SCOPED_TRACE(b.control);
        QWidget* control = w<QWidget>(b.control);
        ASSERT_NE(control, nullptr);
        FieldDataLink* link = f.linkOf(QString::fromLatin1(b.control));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->fieldName(), b.column);
        // Query-page controls must use SQuery and Parameter-page controls SParameter. That split
        // decides which of them start an edit on their own.
        EXPECT_EQ(&link->dataSource(), std::string(b.source) == "SQuery" ? &f.SQuery : &f.SParameter);
        EXPECT_EQ(control->parentWidget()->objectName(), b.panel);
        QString caption;
        // Check boxes carry their own text and group boxes their title. Every other control is
        // labelled by the QLabel whose buddy it is.
        if (auto* box = qobject_cast<QCheckBox*>(control))
            caption = box->text();
        else if (auto* group = qobject_cast<QGroupBox*>(control))
            caption = group->title();
        else
            for (QLabel* l : form->findChildren<QLabel*>())
                if (l->buddy() == control) caption = l->text();
        EXPECT_EQ(caption, b.label);
    }
    // Equal counts mean that no control outside the table is bound.
    EXPECT_EQ(f.links().size(), std::size(bound));
    // SQuery has no automatic edit and SParameter has one. The "Query page" and "Parameter page"
    // sections below test each behaviour.
    EXPECT_FALSE(f.SQuery.AutoEdit);
    EXPECT_TRUE(f.SParameter.AutoEdit);
    EXPECT_EQ(&f.SQuery.dataSet(), &query());
    EXPECT_EQ(&f.SParameter.dataSet(), &parameter());

    // Choice controls: captions, columns and stored values.
    auto* method = dynamic_cast<DBRadioGroupLink*>(f.linkOf("DBRadioGroup1"));
    // The method group stores its captions as values: "Single" and "Multiple".
    ASSERT_EQ(method->buttons().size(), 2u);
    EXPECT_EQ(method->buttons()[0]->text(), "Single");
    EXPECT_EQ(method->buttons()[1]->text(), "Multiple");
    EXPECT_EQ(method->values(), QStringList({"Single", "Multiple"}));
    // Equal y for both buttons means they sit side by side, in two columns.
    EXPECT_EQ(method->buttons()[0]->y(), method->buttons()[1]->y());  // two columns
    // The Options group sits on the Parameter page, so that page is shown before its buttons are
    // measured.
    showPage(1);
    auto* options = dynamic_cast<DBRadioGroupLink*>(f.linkOf("DBOPtions"));
    ASSERT_EQ(options->buttons().size(), 3u);
    EXPECT_EQ(options->buttons()[0]->text(), "Disable");
    EXPECT_EQ(options->buttons()[1]->text(), "FTP");
    EXPECT_EQ(options->buttons()[2]->text(), "SFTP");
    EXPECT_EQ(options->values(), QStringList({"0", "1", "2"}));
    // The first and last buttons share a row, so all three buttons sit in one row of columns.
    EXPECT_EQ(options->buttons()[0]->y(), options->buttons()[2]->y());  // three columns
    EXPECT_LT(options->buttons()[0]->x(), options->buttons()[1]->x());
    showPage(0);
    auto* engine = w<QComboBox>("DBComboBox1");
    // The combo box is editable, so an engine name outside the two listed items can be typed and
    // stored. QueryControlTest stores "Report" this way.
    EXPECT_TRUE(engine->isEditable());
    ASSERT_EQ(engine->count(), 2);
    EXPECT_EQ(engine->itemText(0), "RAW");
    EXPECT_EQ(engine->itemText(1), "RBuilder");

    // Memos scroll both ways; the password is masked with asterisks.
    for (const char* name : {"DBMemo1", "DBMemo2", "DBMemo3", "DBMemo4", "DBMemo5", "DBMemo6", "DBMemo7"}) {
        // Every memo shows both scroll bars at all times, whatever its text.
        auto* memo = w<QPlainTextEdit>(name);
        EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << name;
        EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << name;
    }
    // "Query Loop" runs across the whole panel.
    EXPECT_GT(w<QPlainTextEdit>("DBMemo7")->width(), panel1->width() - 30);
    // The Query Loop memo is wider than the panel less 30 pixels, and its right edge stays inside
    // the panel.
    EXPECT_LE(w<QPlainTextEdit>("DBMemo7")->geometry().right(), panel1->width());
    // The pending-query memo lies below the before-pending memo.
    EXPECT_GT(w<QPlainTextEdit>("DBMemo1")->y(), w<QPlainTextEdit>("DBMemo6")->y());
    // The Password echo mode hides the text, and the style hint below sets the mask character to
    // '*'.
    EXPECT_EQ(w<QLineEdit>("DBEdit12")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w<QLineEdit>("DBEdit12")
                  ->style()
                  ->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, w<QLineEdit>("DBEdit12")),
              '*');
    // The Extract Path edit has a fixed width of 301, and Locate is expected to its right.
    EXPECT_EQ(w<QLineEdit>("DBEdit9")->width(), 301);

    // Buttons.
    auto* test = w<QPushButton>("Button1");
    // Button1, captioned Test, runs the current definition's export in the later tests.
    EXPECT_EQ(test->text(), "Test");
    EXPECT_EQ(test->parentWidget(), panel1);
    auto* locate = w<QPushButton>("Button2");
    EXPECT_EQ(locate->text(), "Locate");
    EXPECT_EQ(locate->parentWidget(), panel2);
    // Locate sits to the right of the Extract Path edit on Panel2.
    EXPECT_GT(locate->x(), w<QLineEdit>("DBEdit9")->geometry().right());
    auto* group = w<QGroupBox>("GroupBox1");
    EXPECT_EQ(group->title(), "SFTP or FTP");
    // The transfer group lies below the Extract Path edit. Its own Test button, Button3, is the
    // login test used in UnreadablePasswordTest.
    EXPECT_GT(group->y(), w<QLineEdit>("DBEdit9")->y());
    auto* transferTest = w<QPushButton>("Button3");
    EXPECT_EQ(transferTest->text(), "Test");
    EXPECT_EQ(transferTest->parentWidget(), group);
    // Inside the group, the Options radio group comes before the Host edit, and Port No is to the
    // right of Host.
    EXPECT_LT(w<QGroupBox>("DBOPtions")->y(), w<QLineEdit>("DBEdit10")->y());
    EXPECT_GT(w<QLineEdit>("DBEdit14")->x(), w<QLineEdit>("DBEdit10")->x());
    // The Test button's popup menu holds only the "Edit RBuilder Format" action.
    ASSERT_NE(f.PopupMenu1, nullptr);
    ASSERT_EQ(f.PopupMenu1->actions().size(), 1);
    EXPECT_EQ(f.PopupMenu1->actions()[0], f.EditRBuilderFormat1);
    EXPECT_EQ(f.EditRBuilderFormat1->objectName(), "EditRBuilderFormat1");
    EXPECT_EQ(f.EditRBuilderFormat1->text(), "Edit RBuilder Format");

    // Navigators: ten buttons each.
    for (const char* name : {"DBNavigator1", "DBNavigator2"}) {
        // Each navigator has ten tool buttons, one per DBNavigator button from first to refresh.
        auto* navigator = w<DBNavigator>(name);
        EXPECT_EQ(navigator->findChildren<QToolButton*>().size(), 10) << name;
    }
    // Each navigator drives the same data source as the controls of its page.
    EXPECT_EQ(w<DBNavigator>("DBNavigator1")->dataSource(), &f.SQuery);
    EXPECT_EQ(w<DBNavigator>("DBNavigator2")->dataSource(), &f.SParameter);

    // The definitions grid.
    auto* grid = w<QTableView>("CRDBGrid1");
    // The grid shares the Query page with Panel1 and starts right where the panel ends. It cannot
    // be edited in place.
    EXPECT_EQ(grid->parentWidget(), pages->widget(0));
    EXPECT_EQ(grid->y(), panel1->height());
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The grid's column names in order, each with its width in pixels. Columns of the table that
    // are missing here are not shown in the grid.
    const std::vector<std::pair<QString, int>> columns = {{"Seq", 43},
                                                          {"Description", 220},
                                                          {"ExtractionMethod", 95},
                                                          {"WithFieldName", 88},
                                                          {"FieldDelimeter", 73},
                                                          {"FieldName4Filename", 107},
                                                          {"FieldName4ZipFileName", 122},
                                                          {"QueryPending", 74},
                                                          {"SetVar1", 107},
                                                          {"SetVar2", 112},
                                                          {"SetVar3", 112},
                                                          {"QueryHeader", 82},
                                                          {"QueryDetail", 76},
                                                          {"QueryExecAfter", 100}};
    // The model offers exactly these columns, so no other column of the query table appears.
    ASSERT_EQ(grid->model()->columnCount(), static_cast<int>(columns.size()));
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        EXPECT_EQ(grid->model()->headerData(i, Qt::Horizontal).toString(), columns[i].first);
        EXPECT_EQ(grid->horizontalHeader()->sectionSize(i), columns[i].second) << columns[i].first.toStdString();
    }

    // Only when NORVA_SETTINGS_SCREENSHOT is set and not empty: each page is grabbed into a PNG
    // whose name starts with that value.
    if (const QByteArray shot = qgetenv("NORVA_SETTINGS_SCREENSHOT"); !shot.isEmpty()) {
        showPage(0);
        form->grab().save(QString::fromLocal8Bit(shot) + "-query.png");
        showPage(1);
        form->grab().save(QString::fromLocal8Bit(shot) + "-parameter.png");
    }
}

// ---- Keyboard ----

// The Tab order of each page, from the page tabs round to them again.
const QStringList kQueryTabOrder = {
    "DBEdit1", "DBEdit2", "DBRadioGroup1", "DBCheckBox1", "DBCheckBox2", "DBEdit3", "DBEdit4",   "DBEdit5",
    "DBMemo7", "DBMemo1", "DBEdit6",       "DBEdit7",     "DBEdit8",     "DBMemo2", "DBMemo3",   "DBMemo5",
    "DBMemo4", "Button1", "DBCheckBox4",   "DBComboBox1", "DBEdit15",    "DBMemo6", "CRDBGrid1", "PageControl1"};
// The last entry of both orders is PageControl1, so a full Tab cycle ends back on the page tabs.
// RadioKeyTest reads the entries on either side of a group from these lists.
const QStringList kParameterTabOrder = {"DBEdit9",  "DBEdit10", "DBEdit14",  "DBEdit11", "DBEdit12",
                                        "DBEdit13", "Button3",  "DBOPtions", "Button2",  "PageControl1"};

// What the page's navigator is asked to do before the walk: nothing, Edit or Insert.
enum class Entry { Browse, Edit, Insert };

// One Tab-order case: a display name, the page index and the state entered first.
struct TabCase {
    const char* name;
    int page;
    Entry state;  // what the page's navigator did first
};

// gtest prints the case name rather than the bytes of the struct.
void PrintTo(const TabCase& c, std::ostream* os) { *os << c.name; }

// A parameterised form of the fixture, so each TabCase runs on a freshly started window.
class TabOrderTest : public SettingsWindowTest, public ::testing::WithParamInterface<TabCase> {};

// Tab and Shift+Tab walk the page in its order whatever the state, and walking
// types nothing: the stored texts are the same after a save.
TEST_P(TabOrderTest, TabWalksThePageAndTypesNothing) {
    // Fills every Parameter-page field, so a Tab walk over a filled edit would show any change in
    // the table comparison.
    const TabCase& c = GetParam();
    addSettings(db(), {{"ExtractPath", out.slash()},
                       {"ftp_host", "ftp.example.test"},
                       {"ftp_enable", "1"},
                       {"ftp_username", "norva"},
                       {"ftp_changedir", "/in"},
                       {"ftp_portno", "21"}});
    // Query-page values with CRLF line breaks and a stored tab. If passing over a memo rewrote its
    // text, the table comparison at the end would show it.
    SqlRow d = definition("10", "Orders of the day", "orders.txt");
    for (auto& [column, value] : d) {
        if (column == "QueryLoop") value = "select 1 as n\r\nunion select 2";
        if (column == "QueryHeader") value = "select 'a\tb' as kept_tab";  // a tab already stored stays as it is
        if (column == "QueryDetail") value = "select 'line' as detail";
        // With HeaderAndDetail set to "1", saving keeps the header, detail and footer queries, so
        // the post after an Edit walk can leave the row as it was.
        if (column == "HeaderAndDetail") value = "1";  // keeps the header, detail and footer queries on saving
    }
    // Columns that definition() does not set are added here, so their memos and edits are not
    // empty.
    d.push_back({"QueryFooter", "select 'end'"});
    d.push_back({"set_var_query_bf_pending", "set @a = 1;\r\nset @b = 2;"});
    d.push_back({"SetVar1", "n"});
    d.push_back({"rtm_filename", "orders"});
    addDefinition(db(), d);
    start();
    showPage(c.page);
    // Page 0 pairs with DBNavigator1, the query dataset and table; page 1 with DBNavigator2,
    // parameter and its table.
    const char* navigator = c.page == 0 ? "DBNavigator1" : "DBNavigator2";
    Dataset& ds = c.page == 0 ? query() : parameter();
    const std::string table = c.page == 0 ? "query" : "parameter";
    // The stored rows before the walk. The same rows must come back after the post or cancel at
    // the end.
    const auto before = sqlRows(db(), "select * from " + table);
    // Insert starts a blank record, so during Insert every memo is empty, the memo that stores a
    // tab included.
    if (c.state == Entry::Edit) nav(navigator, DBNavigator::nbEdit);
    if (c.state == Entry::Insert) nav(navigator, DBNavigator::nbInsert);

    const QStringList& order = c.page == 0 ? kQueryTabOrder : kParameterTabOrder;
    // MouseFocusReason puts the focus on the tab bar, where the expected order starts and ends.
    w<QTabWidget>("PageControl1")->tabBar()->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(focusedControl(), "PageControl1");
    // Walks the whole order with Tab and back with Shift+Tab, so it fails when any stop is
    // missing, extra or out of place.
    expectTabCycle(form.get(), order);

    // After the walk, only DBMemo2 still holds its one stored tab, and only outside Insert. Any
    // other tab would have come from a Tab key that a memo took as text.
    for (QPlainTextEdit* memo : form->findChildren<QPlainTextEdit*>()) {
        const QString text = memo->toPlainText();
        EXPECT_EQ(text.count(QLatin1Char('\t')), memo->objectName() == "DBMemo2" && c.state != Entry::Insert ? 1 : 0)
            << memo->objectName().toStdString();
    }
    // No control holds typed text waiting to be handed to its field.
    for (FieldDataLink* link : form->links())
        EXPECT_FALSE(link->pending()) << link->control()->objectName().toStdString();
    // An inserted record is cancelled, because the blank one would fail the required-field check.
    // An edited one is posted, which must write the same values back.
    if (c.state == Entry::Insert) {
        nav(navigator, DBNavigator::nbCancel);
    } else if (c.state == Entry::Edit) {
        ASSERT_EQ(ds.state(), Dataset::State::Edit);
        nav(navigator, DBNavigator::nbPost);
    }
    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    // The table is unchanged, so neither the walk nor the post altered any stored value.
    EXPECT_EQ(sqlRows(db(), "select * from " + table), before);
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
}

// The name in each TabCase becomes the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Pages, TabOrderTest,
                         ::testing::Values(TabCase{"QueryBrowse", 0, Entry::Browse},
                                           TabCase{"QueryEdit", 0, Entry::Edit},
                                           TabCase{"QueryInsert", 0, Entry::Insert},
                                           TabCase{"ParameterBrowse", 1, Entry::Browse},
                                           TabCase{"ParameterEdit", 1, Entry::Edit}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsWindowTest, PastedTabStaysInTheQuery) {
    withSettings();
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    // A Query-page memo accepts text only after the navigator's Edit.
    start();
    nav("DBNavigator1", DBNavigator::nbEdit);
    auto* memo = w<QPlainTextEdit>("DBMemo4");
    memo->setFocus(Qt::MouseFocusReason);
    // Keys go to the window handle, as the window system delivers them. Ctrl+End puts the cursor
    // at the end of the memo text.
    QTest::keyClick(form->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    // The tab reaches the memo by pasting, because a typed Tab moves the focus instead.
    QApplication::clipboard()->setText(QStringLiteral("\t-- pasted"));
    QTest::keyClick(form->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(focusedControl(), "DBMemo4");
    // After the paste, Tab still leaves the memo for the next stop in kQueryTabOrder, Button1.
    EXPECT_EQ(press(form.get(), Qt::Key_Tab), "Button1");
    nav("DBNavigator1", DBNavigator::nbPost);
    // The stored statement ends with the pasted tab and comment text.
    EXPECT_EQ(sqlValue(db(), "select QueryExecAfter from query"), SqlValue("insert into runs values (1)\t-- pasted"));
}

// A case of arrow keys in a radio group: the page, the group, whether Edit comes first, the key,
// the button that should get the focus, and the stored value afterwards.
struct RadioKeyCase {
    const char* name;
    int page;
    const char* group;
    bool edit;  // the navigator's Edit first
    Qt::Key key;
    int focusedButton;  // where the focus goes
    const char* column;
    const char* value;  // the value in the record afterwards
};

// Prints the case name in the gtest output.
void PrintTo(const RadioKeyCase& c, std::ostream* os) { *os << c.name; }

// Each RadioKeyCase runs on a freshly started window.
class RadioKeyTest : public SettingsWindowTest, public ::testing::WithParamInterface<RadioKeyCase> {};

// The group is one Tab stop, its chosen button; arrow keys move round the
// group and choose as a click does (refused on the "Query" page until Edit).
TEST_P(RadioKeyTest, ArrowKeysMoveWithinTheGroup) {
    // ftp_enable "2" makes SFTP, the third button, the chosen one on the Parameter page.
    const RadioKeyCase& c = GetParam();
    addSettings(db(), {{"ExtractPath", out.slash()}, {"ftp_enable", "2"}});
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    start();
    showPage(c.page);
    // Only the Query page needs Edit; the Parameter page edits on its own.
    if (c.edit) nav(c.page == 0 ? "DBNavigator1" : "DBNavigator2", DBNavigator::nbEdit);
    // Tab from the control before the group lands on its chosen button.
    const QStringList& order = c.page == 0 ? kQueryTabOrder : kParameterTabOrder;
    // The group's place in the page's Tab order. The entries before and after it are the stops on
    // either side.
    const int at = static_cast<int>(order.indexOf(c.group));
    // The focus starts on the stop before the group, so the next Tab must enter the group.
    w<QWidget>(order[at - 1].toLatin1().constData())->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(press(form.get(), Qt::Key_Tab), c.group);
    // Index of the stored value's button: "Single" is button 0 on the Query page, and "SFTP" from
    // ftp_enable "2" is button 2.
    const int chosen = c.page == 0 ? 0 : 2;  // "Single", "SFTP"
    EXPECT_EQ(QApplication::focusWidget(), radio(c.group, chosen));

    // The arrow key moves the focus to c.focusedButton. Whether it also changes the record depends
    // on the case.
    press(form.get(), c.key);
    EXPECT_EQ(QApplication::focusWidget(), radio(c.group, c.focusedButton));
    Dataset& ds = c.page == 0 ? query() : parameter();
    // For example, MethodBrowseRefused moves the focus to "Multiple" while the record keeps
    // "Single", because the Query page has not entered Edit.
    EXPECT_EQ(ds.fieldByName(c.column).asString(), c.value);
    // Still one stop: Tab leaves the group, Shift+Tab comes back to its chosen button.
    EXPECT_EQ(press(form.get(), Qt::Key_Tab), order[at + 1]);
    // Shift+Tab from the following stop comes back to the group as a single stop.
    EXPECT_EQ(press(form.get(), Qt::Key_Backtab, Qt::ShiftModifier), c.group);
    auto* link = dynamic_cast<DBRadioGroupLink*>(form->linkOf(c.group));
    // The focus lands on the button of the stored value. For OptionsLeft that is value "1", at
    // index 1.
    EXPECT_EQ(QApplication::focusWidget(), radio(c.group, static_cast<int>(link->values().indexOf(c.value))));
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
}

// Wrapping: Up from button 0 of the two-button group lands on button 1, and Down from button 2 of
// the three-button group lands on button 0. That stores "0" without Edit, because the Parameter
// page edits on its own.
INSTANTIATE_TEST_SUITE_P(
    Groups, RadioKeyTest,
    ::testing::Values(
        RadioKeyCase{"MethodBrowseRefused", 0, "DBRadioGroup1", false, Qt::Key_Right, 1, "ExtractionMethod", "Single"},
        RadioKeyCase{"MethodEditRight", 0, "DBRadioGroup1", true, Qt::Key_Right, 1, "ExtractionMethod", "Multiple"},
        RadioKeyCase{"MethodEditUpWraps", 0, "DBRadioGroup1", true, Qt::Key_Up, 1, "ExtractionMethod", "Multiple"},
        RadioKeyCase{"OptionsLeft", 1, "DBOPtions", false, Qt::Key_Left, 1, "ftp_enable", "1"},
        RadioKeyCase{"OptionsDownWraps", 1, "DBOPtions", false, Qt::Key_Down, 0, "ftp_enable", "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a window with the Extract Path row is needed; the menu does not depend on any definition.
TEST_F(SettingsWindowTest, RightClickOnTestOpensItsPopupMenu) {
    withSettings();
    start();
    auto* test = w<QPushButton>("Button1");
    // The context-menu signal is emitted directly with a point inside the button, as a right click
    // would raise it.
    emit test->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    // The menu is hidden again so it does not stay open after the test.
    form->PopupMenu1->hide();
}

// Checks that ShowForm opens the window modal, owned by the main window, with the given title and
// on the Query page, at each of two openings.
TEST_F(SettingsWindowTest, ShowFormOpensModalOnTheQueryPageEveryTime) {
    withSettings();
    start();
    // Drops the fixture's window, so only the ones ShowForm creates exist.
    form.reset();
    // Two openings, so the second one shows whether the page left by the first carries over.
    for (int opening = 0; opening < 2; ++opening) {
        QString title;
        int page = -1;
        bool modal = false;
        QWidget* owner = nullptr;
        QTimer closer;
        // ShowForm does not return while its window is open. The timer polls for the modal window
        // and closes it from inside the event loop.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* shown = qobject_cast<TFSetParameter*>(QApplication::activeModalWidget())) {
                title = shown->windowTitle();
                modal = shown->isModal();
                owner = shown->parentWidget();
                auto* pages = shown->findChild<QTabWidget*>("PageControl1");
                page = pages->currentIndex();
                // Leaves the Parameter page current before closing, so the next opening must reset
                // it to 0.
                pages->setCurrentIndex(1);  // left on the other page
                shown->close();
            }
        });
        closer.start(20);
        // Returns once the timer has closed the window.
        TFSetParameter::ShowForm(main.get(), "Setup Parameter", main->runner(), main->dialogs());
        // Stops the timer so it cannot act on a later modal window.
        closer.stop();
        EXPECT_EQ(title, "Setup Parameter");
        EXPECT_TRUE(modal);
        EXPECT_EQ(owner, main.get());
        EXPECT_EQ(page, 0);
        // Runs the pending deferred deletes. A window released with deleteLater is destroyed here,
        // and FSetParameter must then be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(FSetParameter.isNull());
    }
}

// ---- Query page: no automatic edit ----

struct QueryControlCase {
    // The case name used in the test name.
    const char* name;
    const char* control;
    const char* column;
    const char* typed;   // text typed, or for choice controls the button clicked ("" for a check box)
    const char* stored;  // what the record holds afterwards
};

void PrintTo(const QueryControlCase& c, std::ostream* os) { *os << c.name; }

// Each case types into or clicks one Query-page control, first in Browse and then after Edit.
class QueryControlTest : public SettingsWindowTest, public ::testing::WithParamInterface<QueryControlCase> {
protected:
    // Types or clicks into the control as the operator does.
    void change(const QueryControlCase& c) {
        // Drives the control by its kind, as the operator would.
        QWidget* control = w<QWidget>(c.control);
        // A check box is clicked on its indicator; its case passes "" because no text is needed.
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            clickOn(box);
        } else if (qobject_cast<QGroupBox*>(control)) {
            // For a radio group, `typed` holds the index of the button to click, and atoi turns
            // "1" into the second button.
            clickOn(radio(c.control, std::atoi(c.typed)));
        } else {
            // Edits and memos get their text typed. The focus then leaves so the control hands the
            // text to its field.
            typeInto(control, QString::fromUtf8(c.typed));
            // The field is only updated when the focus leaves, so without this step the record
            // would not show the typed value.
            leaveControl();
        }
    }
};

TEST_P(QueryControlTest, TypingChangesNothingUntilEditThenChangesTheRecord) {
    const QueryControlCase& c = GetParam();
    withSettings();
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    start();
    // The stored value before any change, to compare after the refused typing.
    const std::string before = query().fieldByName(c.column).asString();

    // In Browse, without automatic editing on this page, the change is refused.
    change(c);
    EXPECT_EQ(query().state(), Dataset::State::Browse);
    EXPECT_EQ(query().fieldByName(c.column).asString(), before);
    // The refused text is not kept waiting in the link either.
    EXPECT_FALSE(form->linkOf(c.control)->pending());
    QWidget* control = w<QWidget>(c.control);
    // Each kind of control shows the stored value again after the refusal.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        EXPECT_EQ(edit->text().toStdString(), before);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        EXPECT_EQ(memo->toPlainText().toStdString(), before);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        EXPECT_EQ(combo->currentText().toStdString(), before);
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        // definition() leaves WithFieldName unset, and the check box shows as unchecked.
        EXPECT_EQ(box->checkState(), Qt::Unchecked);
    } else {
        // The method group still shows "Single", the first button.
        EXPECT_EQ(radioStates(c.control), std::vector<bool>({true, false}));
    }
    EXPECT_TRUE(dialogs.boxes().empty());

    // After Edit, the same change reaches the dataset field.
    nav("DBNavigator1", DBNavigator::nbEdit);
    ASSERT_EQ(query().state(), Dataset::State::Edit);
    change(c);
    // For example, MultipleMethod clicks button 1 and the field then holds "Multiple".
    EXPECT_EQ(query().fieldByName(c.column).asString(), c.stored);
    // Not saved until posted.
    EXPECT_NE(sqlValue(db(), std::string("select ") + c.column + " from query").value_or(""), c.stored);
    // Post writes the row; the table then holds the new value.
    nav("DBNavigator1", DBNavigator::nbPost);
    EXPECT_EQ(query().state(), Dataset::State::Browse);
    EXPECT_EQ(sqlValue(db(), std::string("select ") + c.column + " from query"), SqlValue(c.stored));
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
}

// TypedLowerEngine stores "rbuilder" as typed; it is not matched to the "RBuilder" item of the
// list.
INSTANTIATE_TEST_SUITE_P(
    Controls, QueryControlTest,
    ::testing::Values(QueryControlCase{"Description", "DBEdit2", "Description", "Order lines", "Order lines"},
                      QueryControlCase{"PendingMemo", "DBMemo1", "QueryPending", "select 'x.txt' as fname",
                                       "select 'x.txt' as fname"},
                      QueryControlCase{"LoopMemo", "DBMemo7", "QueryLoop", "select 1", "select 1"},
                      QueryControlCase{"TypedEngine", "DBComboBox1", "ExtractEngine", "Report", "Report"},
                      QueryControlCase{"TypedLowerEngine", "DBComboBox1", "ExtractEngine", "rbuilder", "rbuilder"},
                      QueryControlCase{"WithFieldName", "DBCheckBox1", "WithFieldName", "", "1"},
                      QueryControlCase{"MultipleMethod", "DBRadioGroup1", "ExtractionMethod", "1", "Multiple"}),
    [](const auto& info) { return std::string(info.param.name); });

// Picking from the list, played by setting the index and emitting activated as a selection from
// the drop-down would.
TEST_F(SettingsWindowTest, EngineChosenFromTheListIsStored) {
    withSettings();
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    start();
    auto* combo = w<QComboBox>("DBComboBox1");
    // Refused before Edit.
    combo->setCurrentIndex(1);
    // In Browse the pick is refused and the combo box shows the stored "RAW" again.
    emit combo->activated(1);
    EXPECT_EQ(query().state(), Dataset::State::Browse);
    EXPECT_EQ(combo->currentText(), "RAW");
    // After Edit the same pick writes "RBuilder" to the field, and Post saves it.
    nav("DBNavigator1", DBNavigator::nbEdit);
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(query().fieldByName("ExtractEngine").asString(), "RBuilder");
    nav("DBNavigator1", DBNavigator::nbPost);
    EXPECT_EQ(sqlValue(db(), "select ExtractEngine from query"), SqlValue("RBuilder"));
}

TEST_F(SettingsWindowTest, CheckBoxShowsOneZeroAndAnythingElse) {
    // A stored value and the check state it shows: "1" is checked, "0" unchecked, and NULL or any
    // other value shows greyed.
    const std::vector<std::pair<SqlValue, Qt::CheckState>> cases = {{SqlValue("1"), Qt::Checked},
                                                                    {SqlValue("0"), Qt::Unchecked},
                                                                    {std::nullopt, Qt::PartiallyChecked},
                                                                    {SqlValue("2"), Qt::PartiallyChecked},
                                                                    {SqlValue("-1"), Qt::PartiallyChecked}};
    withSettings();
    for (const auto& [value, state] : cases) {
        SqlRow row = definition("10", "Orders", "orders.txt");
        // Removes the HeaderAndDetail pair that definition() put in, so the row has one value for
        // the column, the case's value.
        std::erase_if(row, [](const auto& p) { return p.first == "HeaderAndDetail"; });
        row.push_back({"HeaderAndDetail", value});
        addDefinition(db(), row);
    }
    start();
    // The five rows are loaded in order, so record number i + 1 holds case i.
    auto* box = w<QCheckBox>("DBCheckBox2");
    for (int i = 0; i < static_cast<int>(cases.size()); ++i) {
        // Record numbers start at 1.
        query().setRecNo(i + 1);
        EXPECT_EQ(box->checkState(), cases[static_cast<std::size_t>(i)].second) << "row " << i + 1;
    }
    // A click on a greyed box ticks it and stores "1"; the next stores "0".
    query().setRecNo(3);
    // Record 3 holds NULL and shows greyed. After Edit, the first click stores "1" and the second
    // stores "0", so a greyed box is not reached again by clicking.
    nav("DBNavigator1", DBNavigator::nbEdit);
    clickOn(box);
    EXPECT_EQ(query().fieldByName("HeaderAndDetail").asString(), "1");
    EXPECT_EQ(box->checkState(), Qt::Checked);
    clickOn(box);
    EXPECT_EQ(query().fieldByName("HeaderAndDetail").asString(), "0");
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
}

// Radio groups compare the stored value with their values exactly. "single" in lower case,
// "Other", NULL and "3" leave every button unchecked.
TEST_F(SettingsWindowTest, RadioGroupsShowNoButtonForValuesTheyDoNotOffer) {
    struct Case {
        SqlValue method;
        std::vector<bool> methodButtons;
        SqlValue enable;
        std::vector<bool> optionButtons;
    };
    // One row per case in both tables, each with the buttons expected to show as checked.
    const std::vector<Case> cases = {
        {SqlValue("Single"), {true, false}, SqlValue("0"), {true, false, false}},
        {SqlValue("Multiple"), {false, true}, SqlValue("1"), {false, true, false}},
        {SqlValue("single"), {false, false}, SqlValue("2"), {false, false, true}},
        {SqlValue("Other"), {false, false}, std::nullopt, {false, false, false}},
        {std::nullopt, {false, false}, SqlValue("3"), {false, false, false}},
    };
    // Numbers the rows, so each definition gets its own Seq.
    int n = 0;
    for (const Case& c : cases) {
        // Seq 1 to 5 keeps the rows in case order in the dataset.
        SqlRow row = definition(std::to_string(++n), "D", "d.txt");
        std::erase_if(row, [](const auto& p) { return p.first == "ExtractionMethod"; });
        row.push_back({"ExtractionMethod", c.method});
        addDefinition(db(), row);
        // Each parameter row gets its own ExtractPath, because two rows with the same folder are
        // refused with a UNIQUE error, as LocateOntoAnotherRowsFolder shows.
        addSettings(db(), {{"ExtractPath", out.slash() + std::to_string(n) + "/"}, {"ftp_enable", c.enable}});
    }
    start();
    for (int i = 0; i < static_cast<int>(cases.size()); ++i) {
        SCOPED_TRACE(i);
        // Both datasets move to the same record number, so both groups show case i.
        query().setRecNo(i + 1);
        parameter().setRecNo(i + 1);
        EXPECT_EQ(radioStates("DBRadioGroup1"), cases[static_cast<std::size_t>(i)].methodButtons);
        EXPECT_EQ(radioStates("DBOPtions"), cases[static_cast<std::size_t>(i)].optionButtons);
    }
}

// ---- Parameter page: automatic edit ----

TEST_F(SettingsWindowTest, ChoosingSftpStoresTwo) {
    // ftp_enable starts as NULL, so no Options button is checked before the click.
    addSettings(db(), {{"ExtractPath", out.slash()}, {"ftp_enable", std::nullopt}});
    start();
    showPage(1);
    // Clicking SFTP in Browse starts an edit by itself, because SParameter edits automatically.
    clickOn(radio("DBOPtions", 2));
    EXPECT_EQ(parameter().state(), Dataset::State::Edit);
    EXPECT_EQ(radioStates("DBOPtions"), std::vector<bool>({false, false, true}));
    // The button's stored value, "2", reaches the table on Post.
    nav("DBNavigator2", DBNavigator::nbPost);
    EXPECT_EQ(sqlValue(db(), "select ftp_enable from parameter"), SqlValue("2"));
    // Clicking the selected button again keeps it.
    clickOn(radio("DBOPtions", 2));
    // Clicking the already selected button leaves it checked rather than clearing the group.
    EXPECT_EQ(radioStates("DBOPtions"), std::vector<bool>({false, false, true}));
}

TEST_F(SettingsWindowTest, TypingIntoHostStartsAnEditAndLocateSavesItWithTheFolder) {
    // Host starts as "old.example". The first key typed replaces it and starts the edit.
    addSettings(db(), {{"ExtractPath", out.slash()}, {"ftp_host", "old.example"}});
    start();
    showPage(1);
    auto* host = w<QLineEdit>("DBEdit10");
    // The focus and the whole text are selected, so the next key replaces the old value.
    host->setFocus();
    host->selectAll();
    // The first key alone switches the dataset to Edit and leaves "n" in the edit.
    QTest::keyClick(host, Qt::Key_N);
    EXPECT_EQ(parameter().state(), Dataset::State::Edit);
    EXPECT_EQ(host->text(), "n");
    // The rest of the name is typed without leaving the edit, so the host is still waiting in the
    // control when Locate is clicked.
    QTest::keyClicks(host, "ew.example");

    // A real folder to choose from. The chooser returns a file inside it, and Locate keeps only
    // the folder part.
    TempDir chosen{"norva-settings-chosen"};
    chooseFile(QString::fromStdString((chosen / "any.txt").string()));
    // Locate stores the folder and posts the row, so the host typed before it is saved too.
    QTest::mouseClick(w<QPushButton>("Button2"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
    EXPECT_EQ(parameter().state(), Dataset::State::Browse);
    const auto rows = sqlRows(db(), "select ExtractPath, ftp_host from parameter");
    ASSERT_EQ(rows.size(), 1u);
    // The stored folder ends in a separator, as chosen.slash() does.
    EXPECT_EQ(rows[0][0], SqlValue(chosen.slash()));
    EXPECT_EQ(rows[0][1], SqlValue("new.example"));
    EXPECT_EQ(w<QLineEdit>("DBEdit9")->text().toStdString(), chosen.slash());
}

TEST_F(SettingsWindowTest, LocateOnEmptyTableOrDuringInsertSavesANewRow) {
    // Locate on a table with no row, and Locate during an Insert: both save a new row holding the
    // chosen folder.
    struct Case {
        const char* name;
        bool existingRow;
        bool insertFirst;
        std::size_t rowsAfter;
    };
    // With an empty table the one saved row is new. During Insert the existing row stays and the
    // new row makes two.
    const Case cases[] = {{"empty table", false, false, 1}, {"during insert", true, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window and main window are dropped and parameter.db is recreated, so each case
        // starts from its own table.
        form.reset();
        main.reset();
        createParameterDb(db());
        // Only the Insert case starts with a row, and that row's ftp_host "kept" is checked at the
        // end.
        if (c.existingRow) addSettings(db(), {{"ExtractPath", out.slash()}, {"ftp_host", "kept"}});
        start();
        showPage(1);
        // Insert is started on the navigator before Locate.
        if (c.insertFirst) {
            nav("DBNavigator2", DBNavigator::nbInsert);
            ASSERT_EQ(parameter().state(), Dataset::State::Insert);
        }
        // The chosen file "/srv/exports/today/file.csv" gives the folder "/srv/exports/today/".
        chooseFile(QStringLiteral("/srv/exports/today/file.csv"));
        QTest::mouseClick(w<QPushButton>("Button2"), Qt::LeftButton);
        EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
        EXPECT_EQ(parameter().state(), Dataset::State::Browse);
        EXPECT_EQ(sqlRows(db(), "select * from parameter").size(), c.rowsAfter);
        // Exactly one row holds the chosen folder, in both cases.
        EXPECT_EQ(sqlValue(db(), "select count(*) from parameter where ExtractPath = '/srv/exports/today/'"),
                  SqlValue("1"));
        // The row present before the Insert keeps its folder and host.
        if (c.existingRow) {
            EXPECT_EQ(sqlValue(db(), "select ftp_host from parameter where ExtractPath = '" + out.slash() + "'"),
                      SqlValue("kept"));
        }
    }
}

TEST_F(SettingsWindowTest, LocateCancelledChangesNothing) {
    // A single parameter row, so a dump of the whole file catches any write.
    addSettings(db(), {{"ExtractPath", out.slash()}});
    start();
    showPage(1);
    // The whole database as text before Locate.
    const std::string before = sqlDump(db());
    // The chooser returns no file, which plays the dialog being cancelled.
    chooseFile(std::nullopt);
    QTest::mouseClick(w<QPushButton>("Button2"), Qt::LeftButton);
    // No edit is started and nothing is written.
    EXPECT_EQ(parameter().state(), Dataset::State::Browse);
    EXPECT_EQ(sqlDump(db()), before);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(SettingsWindowTest, LocateOntoAnotherRowsFolderShowsTheDatabaseErrorAndKeepsTheEdit) {
    // Two rows with the folders "/a/" and "/b/". Locate on the first row picks a file in the
    // second row's folder.
    addSettings(db(), {{"ExtractPath", "/a/"}});
    addSettings(db(), {{"ExtractPath", "/b/"}});
    start();
    showPage(1);
    // The dataset starts on the first row, "/a/".
    ASSERT_EQ(parameter().fieldByName("ExtractPath").asString(), "/a/");
    chooseFile(QStringLiteral("/b/x.txt"));
    QTest::mouseClick(w<QPushButton>("Button2"), Qt::LeftButton);
    // The save fails. The database message reaches an error box, and its text names the UNIQUE
    // constraint.
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
    EXPECT_NE(dialogs.boxes()[0].text.find("UNIQUE"), std::string::npos) << dialogs.boxes()[0].text;
    // The edit stays open with "/b/" shown, and the stored row still holds "/a/".
    EXPECT_EQ(parameter().state(), Dataset::State::Edit);
    EXPECT_EQ(w<QLineEdit>("DBEdit9")->text(), "/b/");
    EXPECT_EQ(sqlValue(db(), "select count(*) from parameter where ExtractPath = '/a/'"), SqlValue("1"));
    // The operator cancels on the navigator.
    nav("DBNavigator2", DBNavigator::nbCancel);
    // Cancel on the navigator shows the stored folder again.
    EXPECT_EQ(w<QLineEdit>("DBEdit9")->text(), "/a/");
}

TEST(FolderOfFile, CutsAfterTheLastSeparator) {
    // folderOfFile keeps everything up to and including the last '/'. A name with no separator
    // gives "", and "/file.txt" gives "/".
    const std::pair<QString, QString> cases[] = {
        {"/srv/out/file.txt", "/srv/out/"}, {"/file.txt", "/"}, {"/a b/c.d/e", "/a b/c.d/"}, {"nofolder", ""}};
    // The file name is printed with any failing case.
    for (const auto& [file, folder] : cases) EXPECT_EQ(folderOfFile(file), folder) << file.toStdString();
}

// ---- Password ----

TEST_F(SettingsWindowTest, PasswordShownInClearAndStoredProtected) {
    // The password is stored in plain text here, as an older row might hold it.
    addSettings(db(), {{"ExtractPath", out.slash()}, {"ftp_password", "plain-secret"}});
    start();
    showPage(1);
    auto* password = w<QLineEdit>("DBEdit12");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // A plain stored value shows unchanged in the masked field.
    EXPECT_EQ(password->text(), "plain-secret");  // a plain stored value shows as it is

    // Saving the row for another change protects the plain value.
    typeInto(w<QLineEdit>("DBEdit13"), "/incoming");
    // Posting the row after an unrelated change stores the password protected, although the field
    // itself was not touched.
    nav("DBNavigator2", DBNavigator::nbPost);
    std::string stored = sqlValue(db(), "select ftp_password from parameter").value_or("");
    // Protected values start with kSecretMarker, and the clear text appears nowhere in them.
    EXPECT_TRUE(stored.starts_with(crypto::kSecretMarker)) << stored;
    EXPECT_EQ(stored.find("plain-secret"), std::string::npos);
    // Unprotecting the stored value gives the clear password back, and the field still shows it in
    // clear.
    EXPECT_EQ(crypto::unprotectSecret(stored), "plain-secret");
    EXPECT_EQ(password->text(), "plain-secret");

    // A typed password is stored protected and shown in clear.
    typeInto(password, "n3w&pass");
    // The focus leaves the field so the typed password reaches the dataset before Post.
    leaveControl();
    // Post stores the new password protected, like the plain value before it.
    nav("DBNavigator2", DBNavigator::nbPost);
    stored = sqlValue(db(), "select ftp_password from parameter").value_or("");
    EXPECT_TRUE(stored.starts_with(crypto::kSecretMarker)) << stored;
    EXPECT_EQ(stored.find("n3w"), std::string::npos);
    EXPECT_EQ(crypto::unprotectSecret(stored), "n3w&pass");
    EXPECT_EQ(password->text(), "n3w&pass");
    // The raw bytes of the database file hold neither the new password nor the plain one it
    // replaced.
    const std::string file = readFile(db());
    EXPECT_EQ(file.find("n3w&pass"), std::string::npos);
    EXPECT_EQ(file.find("plain-secret"), std::string::npos);
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());

    // The runner logs in with the clear value.
    parameter().refresh();
    // After a refresh the dataset field holds the protected value, which unprotects to the typed
    // password.
    EXPECT_EQ(crypto::unprotectSecret(parameter().fieldByName("ftp_password").asString()), "n3w&pass");
}

// ---- An unreadable stored password ----

struct UnreadableCase {
    // The name used in the parameterised test names.
    const char* name;
    // Makes the stored value unreadable for the program: another key, no key, a damaged value.
    void (*spoil)(const fs::path& keyFolder, const fs::path& db);
};

// Prints the case name in the gtest output.
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

// Each UnreadableCase starts a window whose stored FTP password cannot be unprotected with the key
// the program uses.
class UnreadablePasswordTest : public SettingsWindowTest, public ::testing::WithParamInterface<UnreadableCase> {
protected:
    // The stored password as it sits in the table after the case's spoil step. Tests check that it
    // is kept and that no part of it appears in the log.
    std::string stored;

    // The log as a list of its non-empty lines.
    QStringList logLines() { return log()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    void startWithUnreadablePassword(const char* ftpEnable) {
        // Stored under a key of another account, then the program runs with its own.
        crypto::setSecretKeyFileForTesting((secret / "other-account.key").string());
        // The row holds a password protected under the other key file. The port is closedPort(),
        // so a login attempt cannot connect.
        addSettings(db(), {{"ExtractPath", out.slash()},
                           {"ftp_enable", ftpEnable},
                           {"ftp_host", "127.0.0.1"},
                           {"ftp_portno", std::to_string(closedPort())},
                           {"ftp_username", "norva"},
                           {"ftp_password", crypto::protectSecret("s3cret-pw")}});
        // Switches to the program's own key file. The protectSecret call after it is made with
        // that file in force and its result is discarded.
        crypto::setSecretKeyFileForTesting((secret / "secret.key").string());
        crypto::protectSecret("make this account's key");
        // Each case then makes the stored value unreadable in its own way.
        GetParam().spoil(secret.path(), db());
        // Read after the spoil step, so it is exactly what the program will find.
        stored = sqlValue(db(), "select ftp_password from parameter").value_or("");
        // The window starts on the spoiled row.
        start();
        // The log is cleared after the start, so only lines from the test's own action are
        // counted.
        log()->clear();
    }
};

// The field says the password cannot be read here, shows nothing of the stored
// form, and a save of the row keeps the stored value until a new one is typed.
TEST_P(UnreadablePasswordTest, FieldSaysSoAndTheValueStaysStored) {
    // "1" enables FTP transfer for this test.
    startWithUnreadablePassword("1");
    showPage(1);
    auto* password = w<QLineEdit>("DBEdit12");
    // The field shows no text and no mask characters. Only the hint in the placeholder tells that
    // the password cannot be read.
    EXPECT_EQ(password->text(), "");
    EXPECT_EQ(password->placeholderText(), kUnreadablePasswordHint);
    EXPECT_EQ(password->displayText(), "");

    // An unrelated change on the same row, then Post.
    typeInto(w<QLineEdit>("DBEdit13"), "/incoming");
    nav("DBNavigator2", DBNavigator::nbPost);
    // The stored password is written back unchanged rather than emptied. The new folder is saved.
    EXPECT_EQ(sqlValue(db(), "select ftp_password from parameter"), SqlValue(stored));
    EXPECT_EQ(sqlValue(db(), "select ftp_changedir from parameter"), SqlValue("/incoming"));
    // The hint stays after the save, because the value is still unreadable.
    EXPECT_EQ(password->placeholderText(), kUnreadablePasswordHint);

    // A new password typed in is stored readable, and the field is plain again.
    typeInto(password, "n3w-pw");
    // The focus leaves so the typed password reaches the field before Post.
    leaveControl();
    nav("DBNavigator2", DBNavigator::nbPost);
    // The typed password is stored protected under the program's current key and unprotects to the
    // clear text.
    EXPECT_EQ(crypto::unprotectSecret(sqlValue(db(), "select ftp_password from parameter").value_or("")), "n3w-pw");
    EXPECT_EQ(password->text(), "n3w-pw");
    // The placeholder is empty again, since the field now holds a readable value.
    EXPECT_EQ(password->placeholderText(), "");
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
    // Neither the display nor the saves write anything to the log.
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join('|').toStdString();
}

// The login test answers "Failed" as for any failure, and the log says once why.
TEST_P(UnreadablePasswordTest, LoginTestSaysFailedAndLogsOneLine) {
    // Runs with ftp_enable "1" and "2", so both transfer choices hit the unreadable password.
    for (const char* choice : {"1", "2"}) {
        SCOPED_TRACE(choice);
        // The windows are dropped and the parameter rows deleted, so each choice starts from one
        // fresh row.
        form.reset();
        main.reset();
        sqlExec(db(), "delete from parameter");
        startWithUnreadablePassword(choice);
        showPage(1);
        // Only the boxes raised by the login test are counted.
        dialogs.clear();
        QTest::mouseClick(w<QPushButton>("Button3"), Qt::LeftButton);
        // The only box says "Failed", the same answer as any other failed login.
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Failed"});
        const QStringList lines = logLines();
        // Exactly one log line, and it explains the cause.
        ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
        EXPECT_TRUE(lines[0].startsWith("The stored password ")) << lines[0].toStdString();
        // A twelve-character slice of the stored value, starting at offset 5, must not appear in
        // the line, nor the clear password.
        EXPECT_FALSE(lines[0].contains(QString::fromStdString(stored.substr(5, 12)))) << lines[0].toStdString();
        EXPECT_FALSE(lines[0].contains("s3cret"));
        // The failed login leaves the stored value as it was.
        EXPECT_EQ(sqlValue(db(), "select ftp_password from parameter"), SqlValue(stored));
    }
}

// An export that meets the value logs the same line and does not deliver.
TEST_P(UnreadablePasswordTest, UploadLogsOneLineAndDoesNotDeliver) {
    // One RAW definition, so the Test button runs an export that ends in an upload.
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    startWithUnreadablePassword("1");
    // The Test button runs the export with FTP enabled.
    QTest::mouseClick(w<QPushButton>("Button1"), Qt::LeftButton);
    const QStringList lines = logLines();
    // The stored-password line appears once in the whole run, even though the upload also fails.
    EXPECT_EQ(lines.filter("The stored password ").size(), 1) << lines.join('|').toStdString();
    // The upload failure is logged in its own line.
    EXPECT_TRUE(lines.contains("Failed upload..")) << lines.join('|').toStdString();
    // No slice of the stored value appears anywhere in the log.
    EXPECT_FALSE(log()->toPlainText().contains(QString::fromStdString(stored.substr(5, 12))));
    // Zero runs: the export stopped before its closing statement.
    EXPECT_EQ(runs(), 0);  // the closing statement did not run
}

// AnotherAccountsKey needs no spoil step, because the value was protected under the other key
// file. NoKeyFile deletes the program's key file and points at it again. DamagedValue overwrites
// the stored column with a value the program cannot unprotect.
INSTANTIATE_TEST_SUITE_P(
    Causes, UnreadablePasswordTest,
    ::testing::Values(UnreadableCase{"AnotherAccountsKey", [](const fs::path&, const fs::path&) {}},
                      UnreadableCase{"NoKeyFile",
                                     [](const fs::path& keyFolder, const fs::path&) {
                                         // The key file made during the start is removed, so the
                                         // program has no key when the window starts.
                                         fs::remove(keyFolder / "secret.key");
                                         // Points the protection at the missing file again, so the
                                         // program uses that path rather than an earlier one.
                                         crypto::setSecretKeyFileForTesting((keyFolder / "secret.key").string());
                                     }},
                      UnreadableCase{"DamagedValue",
                                     [](const fs::path&, const fs::path& db) {
                                         // The stored column is replaced directly in the database
                                         // file.
                                         sqlExec(db, "update parameter set ftp_password = 'enc1:AAAA'");
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Mouse wheel ----

// Turns the mouse wheel over a point of `target` as the window system delivers
// it: a spontaneous event, which QApplication offers to the parent when a
// control ignores it.
void turnWheel(QWidget* target, int notches) {
    // Wheel events go to the window of the top-level widget. Positions are given relative to that
    // window and in global coordinates.
    QWidget* top = target->window();
    // The wheel is turned over the centre of the target.
    const QPoint local = target->rect().center();
    // A pixel delta of zero and an angle delta of 120 per notch: Qt's unit for one notch. A
    // positive value turns away from the user.
    QWindowSystemInterface::handleWheelEvent(top->windowHandle(), QPointF(target->mapTo(top, local)),
                                             QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, 120 * notches));
    // Delivers the queued window-system event before the test checks its effects.
    QCoreApplication::processEvents();
}

// Counts the wheel events that reach a widget.
class WheelCounter : public QObject {
public:
    // The number of wheel events seen so far.
    int count = 0;

protected:
    // Returns false, so each event continues to its widget after being counted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Wheel) ++count;
        return false;
    }
};

// One choice control under the wheel, the page it sits on and the column it edits.
struct WheelCase {
    const char* name;
    int page;
    const char* control;
    int button;  // for a radio group: the button under the wheel
    const char* column;
};

// Prints the case name in the gtest output.
void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }

// Each WheelCase runs on a freshly started window.
class WheelTest : public SettingsWindowTest, public ::testing::WithParamInterface<WheelCase> {};

// In Edit state, a wheel turned over a choice control that has no focus changes
// nothing: the focus stays, the page gets the wheel, the saved row is the same.
TEST_P(WheelTest, WheelOverAnUnfocusedChoiceChangesNothing) {
    // A control without focus, with its page in Edit: the wheel must pass to the page and change
    // no value.
    const WheelCase& c = GetParam();
    // ftp_enable "1" leaves the Options group with an unchosen button on either side.
    addSettings(db(), {{"ExtractPath", out.slash()}, {"ftp_enable", "1"}});
    SqlRow d = definition("10", "Orders", "orders.txt");
    // SingleZipFile "1" makes DBCheckBox4 checked, so a wheel that toggled it would show in the
    // saved row.
    for (auto& [column, value] : d)
        if (column == "SingleZipFile") value = "1";
    // QueryFooter is stored as "" from the start. The Post at the end then writes back the same
    // value, and only a change made by the wheel makes the rows differ.
    d.push_back({"QueryFooter", ""});  // as a save leaves it
    addDefinition(db(), d);
    start();
    showPage(c.page);
    // Edit is entered on both pages, so a control that took the wheel could write its field.
    nav(c.page == 0 ? "DBNavigator1" : "DBNavigator2", DBNavigator::nbEdit);
    // The focus rests on a text edit, away from the control under the wheel.
    QWidget* focused = w<QWidget>(c.page == 0 ? "DBEdit2" : "DBEdit10");
    focused->setFocus(Qt::MouseFocusReason);
    Dataset& ds = c.page == 0 ? query() : parameter();
    const std::string table = c.page == 0 ? "query" : "parameter";
    // The stored rows before the wheel, compared after the Post at the end.
    const auto saved = sqlRows(db(), "select * from " + table);
    const std::string before = ds.fieldByName(c.column).asString();
    // A button of -1 means the whole control; otherwise the wheel is turned over that radio
    // button.
    QWidget* target = c.button < 0 ? w<QWidget>(c.control) : radio(c.control, c.button);
    // Counts the wheel events that reach the page widget. A control that ignores the wheel passes
    // it on there.
    WheelCounter page;
    w<QWidget>(c.page == 0 ? "TabSheet1" : "TabSheet2")->installEventFilter(&page);

    // Four turns of 1, -1, -2 and 3 notches, so each event is counted once at the page.
    for (int notches : {1, -1, -2, 3}) turnWheel(target, notches);

    // All four events reached the page, so the control ignored every one.
    EXPECT_EQ(page.count, 4);
    // The wheel moved no focus.
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_EQ(ds.fieldByName(c.column).asString(), before);
    // A combo box also shows its stored value, not a wheeled one.
    if (auto* combo = qobject_cast<QComboBox*>(target)) {
        EXPECT_EQ(combo->currentText().toStdString(), before);
    }
    // Post after the wheel. The saved rows must be the ones taken before it.
    nav(c.page == 0 ? "DBNavigator1" : "DBNavigator2", DBNavigator::nbPost);
    EXPECT_EQ(sqlRows(db(), "select * from " + table), saved);
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
}

INSTANTIATE_TEST_SUITE_P(Controls, WheelTest,
                         ::testing::Values(WheelCase{"Engine", 0, "DBComboBox1", -1, "ExtractEngine"},
                                           WheelCase{"WithFieldName", 0, "DBCheckBox1", -1, "WithFieldName"},
                                           WheelCase{"SingleZipFile", 0, "DBCheckBox4", -1, "SingleZipFile"},
                                           WheelCase{"Method", 0, "DBRadioGroup1", 1, "ExtractionMethod"},
                                           WheelCase{"Options", 1, "DBOPtions", 2, "ftp_enable"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine combo box responds to the wheel only once it has the focus.
TEST_F(SettingsWindowTest, WheelChangesTheEngineOnlyOnceItHasTheFocus) {
    withSettings();
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    start();
    nav("DBNavigator1", DBNavigator::nbEdit);
    auto* engine = w<QComboBox>("DBComboBox1");
    // A turn toward the user over the unfocused combo box.
    turnWheel(engine, -1);
    // The field keeps "RAW", and the combo box stays without focus.
    EXPECT_EQ(query().fieldByName("ExtractEngine").asString(), "RAW");
    EXPECT_FALSE(engine->hasFocus());  // the wheel does not take the focus either

    // A click in the editable text part gives the combo box the focus.
    QTest::mouseClick(engine->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(engine->hasFocus());
    // Now the same turn moves from item 0, "RAW", to item 1, "RBuilder", and writes it to the
    // field.
    turnWheel(engine, -1);
    EXPECT_EQ(engine->currentText(), "RBuilder");
    EXPECT_EQ(query().fieldByName("ExtractEngine").asString(), "RBuilder");
}

// ---- Single-line edits after a move ----

TEST_F(SettingsWindowTest, EditsShowTheStartOfALongValueAfterAMove) {
    // Texts longer than the edits are wide, to check what part of them shows after a record
    // change.
    const std::string longText = "Customer list as PDF (report template), one file per customer and region";
    // A folder path far wider than the 301-pixel Extract Path edit.
    const std::string longPath = out.slash() + "a/very/long/folder/name/for/the/exports/of/the/customer/list/";
    addSettings(db(), {{"ExtractPath", out.slash()}});
    addSettings(db(), {{"ExtractPath", longPath}});
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    // The second definition holds the long description, the long field names and the long rtm
    // name.
    SqlRow d = definition("20", longText, "customers.pdf");
    // 40 extra characters make both field-name values overflow their edits.
    for (auto& [column, value] : d)
        if (column == "FieldName4Filename" || column == "FieldName4ZipFileName")
            value = "customer_list_file_name_" + std::string(40, 'x');
    // The rtm name gets 60 extra characters.
    d.push_back({"rtm_filename", "customer_list_" + std::string(60, 'y')});
    addDefinition(db(), d);
    // Both datasets start on their first row, whose values are short.
    start();

    // Next on each navigator loads the long values into the edits by a record move, the case under
    // test.
    QTest::mouseClick(w<DBNavigator>("DBNavigator1")->button(DBNavigator::nbNext), Qt::LeftButton);
    ASSERT_EQ(query().fieldByName("Seq").asString(), "20");
    // The Parameter page must be current to use its navigator.
    showPage(1);
    QTest::mouseClick(w<DBNavigator>("DBNavigator2")->button(DBNavigator::nbNext), Qt::LeftButton);
    ASSERT_EQ(parameter().fieldByName("ExtractPath").asString(), longPath);
    // Four edits on the Query page and the Extract Path edit on the Parameter page.
    for (const char* name : {"DBEdit2", "DBEdit4", "DBEdit5", "DBEdit15", "DBEdit9"}) {
        // Each edit is measured with its own page showing.
        showPage(std::string(name) == "DBEdit9" ? 1 : 0);
        auto* edit = w<QLineEdit>(name);
        // The text is wider than the edit, so the view could be scrolled to any part of it.
        ASSERT_GT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width()) << name;  // it is long
        // The cursor sits before the first character, so the start of the text is shown.
        EXPECT_EQ(edit->cursorPosition(), 0) << name;
        // The first character is in view: the cursor before it is at the left edge.
        EXPECT_LT(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 8) << name;
    }
}

// ---- Closing with an edit in progress ----

struct CloseCase {
    // A case of an edit left open when the window closes.
    const char* name;
    int page;
    const char* control;
    const char* typed;
    // True when the focus left the control before the window closed.
    bool leaveControl;  // the focus left the control before the window closed
};

// Prints the case name in the gtest output.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

// Each CloseCase runs on a freshly started window.
class CloseWithEditTest : public SettingsWindowTest, public ::testing::WithParamInterface<CloseCase> {};

// Closing the window neither saves nor drops the edit, and the main window's
// Test then exports with the unsaved values.
TEST_P(CloseWithEditTest, EditStaysAndTheMainWindowsTestUsesIt) {
    // The edited value must survive the closing and be the one the main window's export uses.
    const CloseCase& c = GetParam();
    TempDir other{"norva-settings-other"};
    // "@other" is replaced by the path of a second temporary folder, to be typed as the Extract
    // Path.
    const std::string typed = std::string(c.typed) == "@other" ? other.slash() : c.typed;
    withSettings();
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    start();
    // The database before the edit. It must still match after closing and after the export.
    const std::string queryRows = sqlDump(db());
    showPage(c.page);
    // Only the Query page needs Edit; typing on the Parameter page starts one.
    if (c.page == 0) nav("DBNavigator1", DBNavigator::nbEdit);
    // The typed text replaces the pending query or the folder.
    typeInto(w<QWidget>(c.control), QString::fromStdString(typed));
    if (c.leaveControl) leaveControl();

    // Closing and then destroying the window. The edit still open in the shared dataset is tested
    // afterwards.
    form->close();
    form.reset();

    // Nothing was written by the closing.
    EXPECT_EQ(sqlDump(db()), queryRows);  // nothing saved
    Dataset& ds = c.page == 0 ? query() : parameter();
    // The dataset is still in Edit and holds the typed value, even in the cases where the focus
    // never left the control.
    EXPECT_EQ(ds.state(), Dataset::State::Edit);
    const std::string column = c.page == 0 ? "QueryPending" : "ExtractPath";
    EXPECT_EQ(ds.fieldByName(column).asString(), typed);

    // BTest in the main window runs the export of the current definition.
    QTest::mouseClick(main->findChild<QPushButton*>(QStringLiteral("BTest")), Qt::LeftButton);
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
    // The typed pending query writes typed.txt with "8". The typed folder receives orders.txt with
    // "7", and the old folder gets nothing.
    if (c.page == 0) {
        EXPECT_EQ(readFile(out / "typed.txt"), "8\r\n");
        EXPECT_FALSE(fs::exists(out / "orders.txt"));
    } else {
        EXPECT_EQ(readFile(other / "orders.txt"), "7\r\n");
        EXPECT_FALSE(fs::exists(out / "orders.txt"));
    }
    // One export reached its closing statement.
    EXPECT_EQ(runs(), 1);
    // The export leaves the edit open and the database untouched.
    EXPECT_EQ(ds.state(), Dataset::State::Edit);
    EXPECT_EQ(sqlDump(db()), queryRows);
}

// Two Query-page cases, with and without leaving the memo, and one Parameter-page case that types
// a folder.
INSTANTIATE_TEST_SUITE_P(
    Edits, CloseWithEditTest,
    ::testing::Values(CloseCase{"PendingQueryLeft", 0, "DBMemo1", "select 'typed.txt' as fname, 8 as a", true},
                      CloseCase{"PendingQueryStillFocused", 0, "DBMemo1", "select 'typed.txt' as fname, 8 as a", false},
                      CloseCase{"ExtractPathStillFocused", 1, "DBEdit9", "@other", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Navigators ----

TEST_F(SettingsWindowTest, InsertFillsTheDefaultsAndPostRefusesWithTheWarning) {
    // Insert on the Query page fills in the default values. Post then refuses the record because a
    // required field is empty.
    withSettings();
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    start();
    // Insert starts a new record showing the defaults.
    nav("DBNavigator1", DBNavigator::nbInsert);
    ASSERT_EQ(query().state(), Dataset::State::Insert);
    // The defaults: method "Single", delimiter "TAB", engine "RAW", SingleZipFile unchecked and an
    // empty rtm name.
    EXPECT_EQ(radioStates("DBRadioGroup1"), std::vector<bool>({true, false}));
    EXPECT_EQ(w<QLineEdit>("DBEdit3")->text(), "TAB");
    EXPECT_EQ(w<QComboBox>("DBComboBox1")->currentText(), "RAW");
    EXPECT_EQ(w<QCheckBox>("DBCheckBox4")->checkState(), Qt::Unchecked);  // SingleZipFile 0
    EXPECT_EQ(w<QLineEdit>("DBEdit15")->text(), "");

    // Posting the defaults alone is refused.
    nav("DBNavigator1", DBNavigator::nbPost);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Warning);
    // The warning names the empty field by its caption.
    EXPECT_EQ(dialogs.boxes()[0].text, "\"Field Name for File name\" must have Value");
    // The record stays in Insert and the table keeps its one row.
    EXPECT_EQ(query().state(), Dataset::State::Insert);
    EXPECT_EQ(sqlRows(db(), "select * from query").size(), 1u);

    // Filled in, the new definition is saved.
    dialogs.clear();
    // Filling in the file-name field satisfies the check.
    typeInto(w<QLineEdit>("DBEdit4"), "fname");
    typeInto(w<QLineEdit>("DBEdit1"), "20");
    typeInto(w<QLineEdit>("DBEdit2"), "New one");
    // Spaces around the pending query are typed to check the stored value.
    typeInto(w<QPlainTextEdit>("DBMemo1"), "  select 'n.txt' as fname  ");
    typeInto(w<QPlainTextEdit>("DBMemo4"), "do 0");
    // The second Post saves the new definition.
    nav("DBNavigator1", DBNavigator::nbPost);
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
    EXPECT_EQ(query().state(), Dataset::State::Browse);
    // The surrounding spaces are trimmed before the value is stored.
    EXPECT_EQ(sqlValue(db(), "select QueryPending from query where Seq = '20'"), SqlValue("select 'n.txt' as fname"));
    // The three defaults are joined in one value, so all of them are checked at once: "Single",
    // "TAB" and "RAW" give "SingleTABRAW".
    EXPECT_EQ(sqlValue(db(), "select ExtractionMethod || FieldDelimeter || ExtractEngine from query where Seq = '20'"),
              SqlValue("SingleTABRAW"));

    // Cancel discards a new definition: nothing is written.
    nav("DBNavigator1", DBNavigator::nbInsert);
    // Another Insert shows a third row in the grid before anything is written.
    ASSERT_EQ(query().state(), Dataset::State::Insert);
    EXPECT_EQ(w<QTableView>("CRDBGrid1")->model()->rowCount(), 3);
    // Cancel removes the new record from the grid as well as the dataset.
    nav("DBNavigator1", DBNavigator::nbCancel);
    EXPECT_EQ(query().state(), Dataset::State::Browse);
    // Two stored rows and two grid rows: the cancelled record was never written.
    EXPECT_EQ(sqlRows(db(), "select * from query").size(), 2u);
    EXPECT_EQ(w<QTableView>("CRDBGrid1")->model()->rowCount(), 2);
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
}

// Leaving an edited row by Next or by a grid click posts it. An empty Description stops the move
// with the warning.
TEST_F(SettingsWindowTest, MovingAwaySavesAChangedRowOrStopsOnRefusal) {
    withSettings();
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    addDefinition(db(), definition("20", "Invoices", "invoices.txt"));
    start();
    auto* grid = w<QTableView>("CRDBGrid1");
    // Each case gives the description typed, how the move is made, the record number reached and
    // the expected warning, if any.
    struct Case {
        const char* name;
        const char* description;
        bool byGrid;
        int recNoAfter;
        const char* warning;
    };
    // The first two cases save and reach record 2. The last two leave Description empty and stay
    // on record 1.
    const Case cases[] = {
        {"next saves", "Orders changed", false, 2, nullptr},
        {"grid saves", "Orders again", true, 2, nullptr},
        {"refused by next", "", false, 1, "\"Description\" must have Value"},
        {"refused by grid", "", true, 1, "\"Description\" must have Value"},
    };
    // Every case starts from the first row in Edit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        // Cancel ends an edit left by a refused case before the row moves.
        nav("DBNavigator1", DBNavigator::nbCancel);
        // The moves start from record 1.
        query().setRecNo(1);
        // An edit is needed before typing on the Query page.
        nav("DBNavigator1", DBNavigator::nbEdit);
        auto* description = w<QLineEdit>("DBEdit2");
        description->setFocus();
        // The whole text is selected and deleted, so the case's text replaces it. An empty text
        // leaves the field empty.
        description->selectAll();
        QTest::keyClick(description, Qt::Key_Delete);
        QTest::keyClicks(description, c.description);
        // The grid click lands on column 1 of the second row.
        if (c.byGrid)
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(1, 1)).center());
        else
            nav("DBNavigator1", DBNavigator::nbNext);
        // A refused move stays on record 1; a saved one reaches record 2.
        EXPECT_EQ(query().recNo(), c.recNoAfter);
        // The refusal shows one warning and keeps the edit on the first row, with the grid still
        // on row 0.
        if (c.warning) {
            ASSERT_EQ(dialogs.boxes().size(), 1u);
            EXPECT_EQ(dialogs.boxes()[0].text, c.warning);
            EXPECT_EQ(query().state(), Dataset::State::Edit);
            EXPECT_EQ(grid->currentIndex().row(), 0);
        } else {
            EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
            EXPECT_EQ(query().state(), Dataset::State::Browse);
            EXPECT_EQ(sqlValue(db(), "select Description from query where Seq = '10'"), SqlValue(c.description));
            // After a saved move, the edit shows the second row's description.
            EXPECT_EQ(w<QLineEdit>("DBEdit2")->text(), "Invoices");
        }
    }
}

// Leaves the edited row by a click on another row of the grid, as the operator does.
void clickGridRow(QTableView* grid, int row) {
    // Column 1 of the given row; the centre of its cell is clicked.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 1)).center());
    // Lets the grid and dataset finish handling the click before the caller checks them.
    QCoreApplication::processEvents();
}

// The grid rows the selection model marks as selected, by row index.
std::vector<int> highlightedRows(QTableView* grid) {
    std::vector<int> rows;
    // One entry per fully selected row.
    for (const QModelIndex& index : grid->selectionModel()->selectedRows()) rows.push_back(index.row());
    return rows;
}

// A refused save keeps the edited row current, and once the warning has closed
// the grid still marks that row, not the one that was clicked.
TEST_F(SettingsWindowTest, RefusedMoveByAClickKeepsTheGridOnTheEditedRow) {
    // Three rows, so clicks on row 1 and on row 2 can each be refused.
    withSettings();
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    addDefinition(db(), definition("20", "Invoices", "invoices.txt"));
    addDefinition(db(), definition("30", "Stock", "stock.txt"));
    start();
    // The grid whose marked row is checked after each refusal.
    auto* grid = w<QTableView>("CRDBGrid1");
    // The box runs the event loop while it is open.
    dialogs.onBox = [](const Box&) { QCoreApplication::processEvents(); };
    // Edit on record 1, then an empty file-name field, so each later move is refused.
    nav("DBNavigator1", DBNavigator::nbEdit);
    // An empty file-name field makes every save of this row fail.
    typeInto(w<QLineEdit>("DBEdit4"), "");
    // A click on each of the two other rows must be refused the same way.
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        dialogs.clear();
        // The click tries to leave record 1 and is refused with the warning.
        clickGridRow(grid, row);
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"\"Field Name for File name\" must have Value"});
        // Record 1 stays current and still in Edit.
        EXPECT_EQ(query().recNo(), 1);
        EXPECT_EQ(query().state(), Dataset::State::Edit);
        // Only row 0 is marked in the grid, not the clicked row, even though events ran while the
        // warning was open.
        EXPECT_EQ(highlightedRows(grid), std::vector<int>{0});
        // The grid's current index also stays on row 0.
        EXPECT_EQ(grid->currentIndex().row(), 0);
        EXPECT_EQ(w<QLineEdit>("DBEdit2")->text(), "Orders");
    }

    // Filled in, the next click saves and the grid marks the chosen row.
    typeInto(w<QLineEdit>("DBEdit4"), "fname");
    // The boxes are cleared before the click that should save.
    dialogs.clear();
    // With the field filled in, the click saves the row and moves to the third row.
    clickGridRow(grid, 2);
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
    EXPECT_EQ(query().state(), Dataset::State::Browse);
    // Record 3 matches grid row 2, the row clicked.
    EXPECT_EQ(query().recNo(), 3);
    EXPECT_EQ(highlightedRows(grid), std::vector<int>{2});
    EXPECT_EQ(w<QLineEdit>("DBEdit2")->text(), "Stock");
}

// A case of engine value and whether the header, detail and footer queries survive a save.
struct SavedQueriesCase {
    const char* name;
    SqlValue engine;
    // Whether the three queries keep their text after an unrelated change is posted.
    bool kept;  // the header, detail and footer queries survive the save
};

// Prints the case name in the gtest output.
void PrintTo(const SavedQueriesCase& c, std::ostream* os) { *os << c.name; }

// Each SavedQueriesCase runs on a freshly started window.
class SavedQueriesTest : public SettingsWindowTest, public ::testing::WithParamInterface<SavedQueriesCase> {};

// With "Header & Detail" off, a save empties the header, detail and footer
// queries only for the RAW engine, which never runs them then; the report
// engine runs each one that is set, so an unrelated edit keeps them.
TEST_P(SavedQueriesTest, EditingTheDescriptionKeepsWhatTheEngineRuns) {
    // Only the definition's engine varies between cases.
    withSettings();
    // A definition with all three queries set, for the engine of the case.
    SqlRow statement = definition("10", "Statement", "statement.txt");
    // The pairs definition() may already hold are removed, so each column appears once with the
    // value pushed below.
    std::erase_if(statement, [](const auto& p) {
        return p.first == "ExtractEngine" || p.first == "QueryHeader" || p.first == "QueryDetail";
    });
    // The case's engine, which can be NULL.
    statement.push_back({"ExtractEngine", GetParam().engine});
    // An rtm name, as a report definition has one.
    statement.push_back({"rtm_filename", "statement"});
    statement.push_back({"QueryHeader", "select 'head' as h"});
    statement.push_back({"QueryDetail", "select 'line' as d"});
    // All three queries are set, so an emptied one is visible in the stored row.
    statement.push_back({"QueryFooter", "select 'total' as t"});
    addDefinition(db(), statement);
    addDefinition(db(), definition("20", "Invoices", "invoices.txt"));
    start();

    // Changes only the description and saves by leaving the row.
    nav("DBNavigator1", DBNavigator::nbEdit);
    typeInto(w<QLineEdit>("DBEdit2"), "Statement of the month");
    // The grid click posts the edited row.
    clickGridRow(w<QTableView>("CRDBGrid1"), 1);
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
    // The move reached the second row, so the save succeeded.
    ASSERT_EQ(query().recNo(), 2);

    // The saved row's description, its HeaderAndDetail flag and its three queries.
    const auto stored = sqlRows(db(),
                                "select Description, HeaderAndDetail, QueryHeader, QueryDetail, QueryFooter "
                                "from query where Seq = '10'");
    ASSERT_EQ(stored.size(), 1u);
    // HeaderAndDetail is "0" from definition(). Only the RAW case expects the three queries
    // emptied.
    const std::vector<SqlValue> expected =
        GetParam().kept ? std::vector<SqlValue>{"Statement of the month", "0", "select 'head' as h",
                                                "select 'line' as d", "select 'total' as t"}
                        : std::vector<SqlValue>{"Statement of the month", "0", "", "", ""};
    EXPECT_EQ(stored[0], expected);
}

// Only "RAW" spelled exactly empties the queries. "raw" in lower case and a NULL engine keep them,
// as the report engine does.
INSTANTIATE_TEST_SUITE_P(Engines, SavedQueriesTest,
                         ::testing::Values(SavedQueriesCase{"Report", "RBuilder", true},
                                           SavedQueriesCase{"Raw", "RAW", false},
                                           SavedQueriesCase{"OtherCaseRunsAsReport", "raw", true},
                                           SavedQueriesCase{"NoEngineRunsAsReport", std::nullopt, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Delete asks for confirmation first. Cancel keeps both rows, and Ok removes the current one.
TEST_F(SettingsWindowTest, DeleteAsksFirst) {
    withSettings();
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    addDefinition(db(), definition("20", "Invoices", "invoices.txt"));
    start();
    // The answer given to the confirmation and the rows left afterwards.
    struct Case {
        Dialogs::Answer answer;
        std::size_t rowsAfter;
    };
    // Cancel comes first, so the same first row is still current when Ok is given.
    for (const Case c : {Case{Dialogs::Answer::Cancel, 2u}, Case{Dialogs::Answer::Ok, 1u}}) {
        dialogs.clear();
        // The scripted dialogs give the next box this answer.
        dialogs.script({c.answer});
        // Each press raises exactly one confirmation.
        nav("DBNavigator1", DBNavigator::nbDelete);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Confirm);
        EXPECT_EQ(dialogs.boxes()[0].text, "Delete record?");
        // The table then holds two rows after Cancel and one after Ok.
        EXPECT_EQ(sqlRows(db(), "select * from query").size(), c.rowsAfter);
    }
    // The first definition was deleted, and the controls show the one left.
    EXPECT_EQ(sqlValue(db(), "select Description from query"), SqlValue("Invoices"));
    EXPECT_EQ(w<QLineEdit>("DBEdit2")->text(), "Invoices");
}

// The enabled state of each navigator button follows the position and state of the dataset.
TEST_F(SettingsWindowTest, NavigatorButtonsFollowTheDatasetState) {
    withSettings();
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    addDefinition(db(), definition("20", "Invoices", "invoices.txt"));
    start();
    auto* navigator = w<DBNavigator>("DBNavigator1");
    // One character per button, in NavigateBtn order: '1' when enabled.
    auto enabled = [&] {
        std::string s;
        // Counts up to kButtonCount, reading each button by its enum value.
        for (int i = 0; i < DBNavigator::kButtonCount; ++i)
            s += navigator->button(static_cast<DBNavigator::NavigateBtn>(i))->isEnabled() ? '1' : '0';
        return s;
    };
    // first prior next last insert delete edit post cancel refresh
    EXPECT_EQ(enabled(), "0011111001");
    // On the last row, next and last are disabled and first and prior enabled.
    nav("DBNavigator1", DBNavigator::nbLast);
    EXPECT_EQ(enabled(), "1100111001");
    // In Edit, edit itself is disabled and post and cancel are enabled.
    nav("DBNavigator1", DBNavigator::nbEdit);
    EXPECT_EQ(enabled(), "1100110111");
    nav("DBNavigator1", DBNavigator::nbCancel);
    // The edit is cancelled before moving, so the moves below do not post.
    nav("DBNavigator1", DBNavigator::nbFirst);
    EXPECT_EQ(query().recNo(), 1);
    nav("DBNavigator1", DBNavigator::nbNext);
    EXPECT_EQ(query().recNo(), 2);
    nav("DBNavigator1", DBNavigator::nbPrior);
    EXPECT_EQ(query().recNo(), 1);
    // Refresh reads the table again.
    sqlExec(db(), "update query set Description = 'From elsewhere' where Seq = '10'");
    // The row is changed directly in the database, and Refresh shows the new value.
    nav("DBNavigator1", DBNavigator::nbRefresh);
    EXPECT_EQ(w<QLineEdit>("DBEdit2")->text(), "From elsewhere");
}

// ---- Test ----

TEST_F(SettingsWindowTest, TestUsesTheUnsavedValueAndSavesNothing) {
    // The Test button exports with the typed pending query without saving it.
    withSettings();
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    start();
    // An edit is needed to type on the Query page.
    nav("DBNavigator1", DBNavigator::nbEdit);
    auto* pending = w<QPlainTextEdit>("DBMemo1");
    pending->setFocus();
    // The old query is selected and deleted, then the new one typed.
    pending->selectAll();
    QTest::keyClick(pending, Qt::Key_Delete);
    QTest::keyClicks(pending, "select 'typed.txt' as fname, 8 as a");
    // The click moves the focus to the button, which hands the typed text over.
    QTest::mouseClick(w<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
    // The typed query gives typed.txt with "8". The stored query's orders.txt is not written.
    EXPECT_EQ(readFile(out / "typed.txt"), "8\r\n");
    EXPECT_FALSE(fs::exists(out / "orders.txt"));
    // One export ran to its closing statement.
    EXPECT_EQ(runs(), 1);
    // The edit is still open after the export.
    EXPECT_EQ(query().state(), Dataset::State::Edit);
    // The stored pending query is unchanged.
    EXPECT_EQ(sqlValue(db(), "select QueryPending from query"), SqlValue("select 'orders.txt' as fname, 7 as a"));
}

TEST_F(SettingsWindowTest, TestRunsOncePerLoopRow) {
    // The number of exports Test runs for a given loop query.
    struct Case {
        const char* loop;
        std::int64_t exports;
    };
    // An empty or blank loop runs the export once. Three loop rows run it three times, and a loop
    // with no rows runs none.
    const Case cases[] = {
        {"", 1},
        {"  \r\n \t\r\n", 1},
        {"select 1 union all select 2 union all select 3", 3},
        {"select 1 from dual where 1 = 0", 0},
    };
    withSettings();
    for (const Case& c : cases) {
        SqlRow row = definition("10", "Orders", "orders.txt");
        // The QueryLoop pair is removed, so the case's value is the only one.
        std::erase_if(row, [](const auto& p) { return p.first == "QueryLoop"; });
        // One definition per case, in case order.
        row.push_back({"QueryLoop", c.loop});
        addDefinition(db(), row);
    }
    start();
    // Record i + 1 holds case i.
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].loop);
        // runs is emptied before each case, so it counts only that case's exports.
        mysql("delete from runs");
        // The case's definition becomes current.
        query().setRecNo(i + 1);
        // Calls the Test handler directly, without a click.
        form->Button1Click();
        // One row in runs per export that ran its closing statement.
        EXPECT_EQ(runs(), cases[i].exports);
        EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
    }
}

TEST_F(SettingsWindowTest, TestFailureGoesToTheErrorBoxAndEndsTheLoop) {
    // A loop of four rows whose pending query fails in the third pass.
    withSettings();
    SqlRow row = definition("10", "Orders", "orders.txt");
    // The QueryLoop and QueryPending pairs are removed before the case's values are added.
    std::erase_if(row, [](const auto& p) { return p.first == "QueryLoop" || p.first == "QueryPending"; });
    // Four loop rows, so a failure in the third pass stops the rest.
    row.push_back({"QueryLoop", "select 1 union all select 2 union all select 3 union all select 4"});
    // Fails once two exports have been counted.
    row.push_back({"QueryPending", "select 'orders.txt' as fname, (select n from runs) as a"});
    // Pass one reads no row from runs, so a is NULL, and the export adds a row. Pass two reads
    // that single row and adds a second. Pass three's subquery returns two rows and fails.
    addDefinition(db(), row);
    start();
    // The Test button runs the loop.
    QTest::mouseClick(w<QPushButton>("Button1"), Qt::LeftButton);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
    // The error box carries the server's message about a subquery returning more than one row.
    EXPECT_NE(dialogs.boxes()[0].text.find("more than 1 row"), std::string::npos) << dialogs.boxes()[0].text;
    // Two exports finished before the failure, and no pass after it ran.
    EXPECT_EQ(runs(), 2);
    // The error does not close the settings window.
    EXPECT_TRUE(form->isVisible());
    // Escape does not close the window either.
    QTest::keyClick(w<QLineEdit>("DBEdit2"), Qt::Key_Escape);
    // Escape in an edit leaves the window open too.
    EXPECT_TRUE(form->isVisible());
}

TEST_F(SettingsWindowTest, ValueTheFieldRefusesShowsTheErrorAndKeepsTheEdit) {
    // The port is stored as "21", so Cancel has a value to bring back.
    addSettings(db(), {{"ExtractPath", out.slash()}, {"ftp_portno", "21"}});
    start();
    showPage(1);
    auto* port = w<QLineEdit>("DBEdit14");
    // The text "2x2" cannot be converted to the integer field.
    typeInto(port, "2x2");
    // Leaving the edit hands the text over, and the field refuses it.
    leaveControl();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
    // The message names the refused text.
    EXPECT_EQ(dialogs.boxes()[0].text, "'2x2' is not a valid integer value.");
    // The typed text stays in the edit after the error.
    EXPECT_EQ(port->text(), "2x2");
    // Saving stops at the same refusal; Cancel brings the stored value back.
    dialogs.clear();
    // Post stops with one box and the edit stays open. The table keeps "21".
    nav("DBNavigator2", DBNavigator::nbPost);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(parameter().state(), Dataset::State::Edit);
    // The stored port is still "21".
    EXPECT_EQ(sqlValue(db(), "select ftp_portno from parameter"), SqlValue("21"));
    // Cancel restores the stored value and returns to Browse.
    nav("DBNavigator2", DBNavigator::nbCancel);
    // The edit shows "21" again.
    EXPECT_EQ(port->text(), "21");
    EXPECT_EQ(parameter().state(), Dataset::State::Browse);
}

// ---- Tables not opened ----

TEST_F(SettingsWindowTest, WithoutOpenTablesNavigatorsAreDisabledAndActionsFail) {
    // A definition exists, but the server is down at start, so the tables are not opened.
    withSettings();
    addDefinition(db(), definition("10", "Orders", "orders.txt"));
    // serverDown makes start() run without a reachable server.
    start(/*serverDown=*/true);
    // The query dataset is not active.
    EXPECT_FALSE(query().active());
    // Every button of both navigators is disabled.
    for (const char* name : {"DBNavigator1", "DBNavigator2"})
        for (QToolButton* b : w<DBNavigator>(name)->findChildren<QToolButton*>())
            EXPECT_FALSE(b->isEnabled()) << name << " " << b->objectName().toStdString();
    // Edits show nothing and cannot be typed into.
    EXPECT_EQ(w<QLineEdit>("DBEdit2")->text(), "");
    // The description edit is read-only while its dataset is closed.
    EXPECT_TRUE(w<QLineEdit>("DBEdit2")->isReadOnly());
    EXPECT_EQ(w<QCheckBox>("DBCheckBox1")->checkState(), Qt::Unchecked);
    // The radio group shows no choice and the grid has no rows.
    EXPECT_EQ(radioStates("DBRadioGroup1"), std::vector<bool>({false, false}));
    // The grid has no rows to show.
    EXPECT_EQ(w<QTableView>("CRDBGrid1")->model()->rowCount(), 0);

    // Typing on the Parameter page starts nothing either.
    showPage(1);
    // The automatic edit on this page also stays off without an open table.
    typeInto(w<QLineEdit>("DBEdit10"), "host");
    // Typing raises no box.
    EXPECT_TRUE(dialogs.boxes().empty());

    // Boxes are cleared before Locate.
    dialogs.clear();
    // Locate gets a file, so the dialog's result is not what fails.
    chooseFile(QStringLiteral("/srv/exports/x.txt"));
    // Saving the folder fails with an error box, since there is no open table.
    QTest::mouseClick(w<QPushButton>("Button2"), Qt::LeftButton);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    // The Locate failure is reported as an error.
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);

    dialogs.clear();
    // Back on the Query page, Test fails the same way.
    showPage(0);
    // Test with the tables closed.
    QTest::mouseClick(w<QPushButton>("Button1"), Qt::LeftButton);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
    // The window stays open after both errors.
    EXPECT_TRUE(form->isVisible());
}

}  // namespace
