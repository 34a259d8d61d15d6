// Data-aware control binders and the navigator on a real SQLite table:
// what each control shows, and how a change reaches the record with and
// without automatic editing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <stdexcept>

#include "ScriptedDialogs.h"
#include "SqliteFile.h"
#include "TestSupport.h"
#include "platform/dataset/SqliteConnection.h"
#include "platform/dataset/SqliteTable.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/DataSource.h"

using namespace norva;
using namespace norva::test;

namespace {

// Each test gets its own SQLite file holding table t. Through open, it also gets a window whose
// controls are all bound to one DataSource over that table. The widgets are children of window, so
// only the unique_ptr members need the release order kept in TearDown.
class DataControlsTest : public ::testing::Test {
public:
    TempDir dir{"norva-datacontrols"};
    ScriptedDialogs dialogs;
    std::unique_ptr<SqliteConnection> conn;
    std::unique_ptr<SqliteTable> table;
    std::unique_ptr<DataSource> source;
    std::unique_ptr<QWidget> window;
    QLineEdit* edit = nullptr;
    QPlainTextEdit* memo = nullptr;
    QCheckBox* check = nullptr;
    QGroupBox* group = nullptr;
    QComboBox* combo = nullptr;
    QPushButton* elsewhere = nullptr;
    DBNavigator* navigator = nullptr;
    DBRadioGroupLink* radios = nullptr;

    std::filesystem::path file() const { return dir / "t.db"; }

    // The table starts empty. Each test inserts its rows with sqlExec before calling open, so the
    // table opens on them.
    void SetUp() override {
        sqlExec(file(),
                "create table t (k integer primary key, name varchar(20), body text, flag integer, "
                "method varchar(20), engine varchar(20))");
    }

    void TearDown() override {
        window.reset();  // the controls first: they listen to the table
        // Released in dependency order: the DataSource refers to *table, and the table refers to
        // *conn, so each goes before what it refers to.
        source.reset();
        table.reset();
        conn.reset();
    }

    // autoEdit is handed to the DataSource. It decides whether a change made in a control puts a
    // browsing record into Edit; AutoEditTest checks both settings.
    void open(bool autoEdit) {
        conn = std::make_unique<SqliteConnection>(file().string());
        table = std::make_unique<SqliteTable>(*conn, "t", "T");
        // Ordered by the primary key, so record 1 is the row with k = 1.
        table->orderFields = "k";
        table->open();
        source = std::make_unique<DataSource>(*table, autoEdit);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        navigator = new DBNavigator(window.get());
        edit = new QLineEdit(window.get());
        memo = new QPlainTextEdit(window.get());
        check = new QCheckBox(QStringLiteral("Flag"), window.get());
        group = new QGroupBox(QStringLiteral("Method"), window.get());
        combo = new QComboBox(window.get());
        // Index 0 is the engine value the tests' row stores. Index 1 is what the comboChosen case
        // selects.
        combo->addItems({"RAW", "RBuilder"});
        // Only a target for the focus: moving the focus here is what hands text typed in a control
        // to the record (see typeInto).
        elsewhere = new QPushButton(QStringLiteral("Elsewhere"), window.get());
        for (QWidget* w : {static_cast<QWidget*>(navigator), static_cast<QWidget*>(edit), static_cast<QWidget*>(memo),
                           static_cast<QWidget*>(check), static_cast<QWidget*>(group), static_cast<QWidget*>(combo),
                           static_cast<QWidget*>(elsewhere)})
            layout->addWidget(w);
        navigator->setDataSource(source.get(), &dialogs);
        // The links are not kept. CodecShowsClearTextAndStoresOnSave finds the edit's link with
        // findChild, so that link is a child of its control.
        new DBEditLink(*source, "name", edit, dialogs);
        new DBMemoLink(*source, "body", memo, dialogs);
        new DBCheckBoxLink(*source, "flag", check, dialogs);
        // With no stored values given, the captions are stored: clicking the second button makes
        // the column "Multiple".
        radios = new DBRadioGroupLink(*source, "method", group, {"Single", "Multiple"}, {}, 2, dialogs);
        new DBComboBoxLink(*source, "engine", combo, dialogs);
        window->show();
        window->activateWindow();
        // setFocus, hasFocus and the key clicks the tests depend on act on the active window only.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Types into a control, then moves the focus to elsewhere and processes events, so the
    // focus-out that commits the text has run before the test checks the record.
    void typeInto(QWidget* control, const QString& text) {
        control->setFocus();
        // Keys for a combo box go to its line edit, which then gets the same End handling as a
        // plain edit.
        if (auto* c = qobject_cast<QComboBox*>(control)) control = c->lineEdit();
        // With nothing selected, End puts the caret after the shown value: "a" plus "X" gives
        // "aX". After selectAll the selection is kept, so typing replaces the value. A memo gets
        // no End: "Y" lands before "b", giving "Yb".
        if (auto* line = qobject_cast<QLineEdit*>(control); line && !line->hasSelectedText())
            QTest::keyClick(control, Qt::Key_End);  // a value is shown from its start; type after it
        QTest::keyClicks(control, text);
        elsewhere->setFocus();
        QCoreApplication::processEvents();
    }

    // Clicks 6 pixels in from the left edge, at mid height, so the click lands on the check box or
    // radio button itself rather than past its caption.
    static void clickOn(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    // The current record's value in the dataset, which can differ from the file until Post;
    // sqlValue reads the file.
    std::string column(const char* name) { return table->fieldByName(name).asString(); }
};

// One way of changing one column through its control. changed is traced from the row (1, 'a', 'b',
// 0, 'Single', 'RAW'): "aX", "Yb", flag 0 to "1", "Multiple", "RAWz", "RBuilder".
struct ChangeCase {
    const char* name;
    const char* column;
    std::function<void(DataControlsTest&)> change;
    const char* changed;  // the column's value after the change
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

const ChangeCase kChanges[] = {
    {"edit", "name", [](DataControlsTest& t) { t.typeInto(t.edit, "X"); }, "aX"},
    {"memo", "body", [](DataControlsTest& t) { t.typeInto(t.memo, "Y"); }, "Yb"},
    {"checkBox", "flag", [](DataControlsTest& t) { DataControlsTest::clickOn(t.check); }, "1"},
    {"radio", "method", [](DataControlsTest& t) { DataControlsTest::clickOn(t.radios->buttons()[1]); }, "Multiple"},
    {"comboTyped", "engine", [](DataControlsTest& t) { t.typeInto(t.combo, "z"); }, "RAWz"},
    {"comboChosen", "engine",
     [](DataControlsTest& t) {
         // setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so
         // the next line emits it to stand for one.
         t.combo->setCurrentIndex(1);
         emit t.combo->activated(1);
     },
     "RBuilder"},
};

// Every change case is combined with autoEdit true and false, giving twelve tests.
class AutoEditTest : public DataControlsTest, public ::testing::WithParamInterface<std::tuple<ChangeCase, bool>> {};

// With autoEdit, the change puts the browsing record into Edit with the new value, and Post writes
// it to the file. Without it, the record stays in Browse and unchanged, and every control is set
// back to the record's values.
TEST_P(AutoEditTest, ChangeInBrowseStateFollowsAutoEdit) {
    const auto& [c, autoEdit] = GetParam();
    sqlExec(file(), "insert into t values (1, 'a', 'b', 0, 'Single', 'RAW')");
    open(autoEdit);
    ASSERT_EQ(table->state(), Dataset::State::Browse);
    const std::string before = column(c.column);

    c.change(*this);
    // In neither mode may the change raise a message box; a failure prints the boxes' texts.
    EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
    if (autoEdit) {
        EXPECT_EQ(table->state(), Dataset::State::Edit);
        EXPECT_EQ(column(c.column), c.changed);
        navigator->button(DBNavigator::nbPost)->click();
        EXPECT_EQ(sqlValue(file(), std::string("select ") + c.column + " from t"), SqlValue(c.changed));
    } else {
        EXPECT_EQ(table->state(), Dataset::State::Browse);
        EXPECT_EQ(column(c.column), before);
        // The controls still show the record.
        EXPECT_EQ(edit->text(), "a");
        EXPECT_EQ(memo->toPlainText(), "b");
        EXPECT_EQ(check->checkState(), Qt::Unchecked);
        EXPECT_TRUE(radios->buttons()[0]->isChecked());
        EXPECT_FALSE(radios->buttons()[1]->isChecked());
        EXPECT_EQ(combo->currentText(), "RAW");
    }
}

// Names such as "memoNoAutoEdit": the case name followed by the autoEdit setting.
INSTANTIATE_TEST_SUITE_P(Controls, AutoEditTest, ::testing::Combine(::testing::ValuesIn(kChanges), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "AutoEdit" : "NoAutoEdit");
                         });

// On a table with no rows, autoEdit turns the first typed text into an insert, and Post stores the
// new row.
TEST_F(DataControlsTest, FirstKeystrokeOnAnEmptyTableInsertsARow) {
    open(true);
    typeInto(edit, "new");
    EXPECT_EQ(table->state(), Dataset::State::Insert);
    navigator->button(DBNavigator::nbPost)->click();
    EXPECT_EQ(sqlValue(file(), "select name from t"), SqlValue("new"));
}

TEST_F(DataControlsTest, TypedTextWaitsForFocusLossOrTheNavigator) {
    sqlExec(file(), "insert into t values (1, 'a', 'b', 0, 'Single', 'RAW')");
    open(true);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);  // a value is shown from its start
    QTest::keyClicks(edit, "X");
    // Keystrokes alone stay in the control until it loses focus or the navigator acts.
    EXPECT_EQ(column("name"), "a");  // still in the control
    // Another window taking the focus (a box, another program) writes nothing.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(edit, &away);
    EXPECT_EQ(column("name"), "a");
    // The navigator's buttons take no focus; Post writes the typed text first.
    navigator->button(DBNavigator::nbPost)->click();
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(sqlValue(file(), "select name from t"), SqlValue("aX"));
    // Cancel drops typed text that never reached the record.
    QTest::keyClicks(edit, "Y");
    navigator->button(DBNavigator::nbCancel)->click();
    // Cancel sets the control back to the record's last posted value, "aX", and the table returns
    // to Browse.
    EXPECT_EQ(edit->text(), "aX");
    EXPECT_EQ(table->state(), Dataset::State::Browse);
}

TEST_F(DataControlsTest, CodecShowsClearTextAndStoresOnSave) {
    sqlExec(file(), "insert into t values (1, 'plain', 'b', 0, 'Single', 'RAW')");
    open(true);
    // Only an upcast to reach setCodec; the assert guards against findChild finding no link.
    auto* link = dynamic_cast<FieldDataLink*>(edit->findChild<DBEditLink*>());
    ASSERT_NE(link, nullptr);
    // A toy stored form: "<" + text + ">".
    link->setCodec({[](const std::string& s) {
                        if (s.size() < 2 || s.front() != '<' || s.back() != '>') return s;
                        return s.substr(1, s.size() - 2);
                    },
                    [](const std::string& s) { return "<" + s + ">"; },
                    [](const std::string& s) { return s.size() >= 2 && s.front() == '<' && s.back() == '>'; }});
    // "plain" has no brackets, so decode returns it unchanged and the edit shows it as it is.
    EXPECT_EQ(edit->text(), "plain");
    // Another change saves the row: the plain value goes into the stored form.
    typeInto(memo, "!");
    navigator->button(DBNavigator::nbPost)->click();
    EXPECT_EQ(sqlValue(file(), "select name from t"), SqlValue("<plain>"));
    EXPECT_EQ(edit->text(), "plain");
    edit->selectAll();
    typeInto(edit, "typed");
    // The record holds the encoded form as soon as the focus leaves, while the control keeps
    // showing the clear text.
    EXPECT_EQ(column("name"), "<typed>");
    navigator->button(DBNavigator::nbPost)->click();
    EXPECT_EQ(sqlValue(file(), "select name from t"), SqlValue("<typed>"));
    EXPECT_EQ(edit->text(), "typed");
}

// stop indexes the group's buttons: 0 for the first, 1 for the second.
struct TabStopCase {
    const char* name;
    const char* method;  // stored value, or null for NULL
    int stop;            // the button that Tab reaches
};

class RadioTabStopTest : public DataControlsTest, public ::testing::WithParamInterface<TabStopCase> {};

// The group is one Tab stop: its selected button, or its first when none is.
TEST_P(RadioTabStopTest, TabReachesOneButtonOfTheGroup) {
    const TabStopCase& c = GetParam();
    sqlExec(file(), std::string("insert into t values (1, 'a', 'b', 0, ") +
                        (c.method ? "'" + std::string(c.method) + "'" : std::string("NULL")) + ", 'RAW')");
    open(false);
    // The buttons are made after the other controls: put them between the check box and the combo box.
    QWidget::setTabOrder(check, radios->buttons()[0]);
    QWidget::setTabOrder(radios->buttons()[0], radios->buttons()[1]);
    QWidget::setTabOrder(radios->buttons()[1], combo);
    check->setFocus(Qt::MouseFocusReason);
    // Sent to the window handle, so Qt's own Tab handling moves the focus through the chain set
    // above.
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), radios->buttons()[static_cast<std::size_t>(c.stop)]);
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), combo);
    QTest::keyClick(window->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), radios->buttons()[static_cast<std::size_t>(c.stop)]);
    QTest::keyClick(window->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), check);
}

// "Null" and "Other" match no button ("single" differs in case from "Single"), so no button is
// checked and the first one takes Tab.
INSTANTIATE_TEST_SUITE_P(Values, RadioTabStopTest,
                         ::testing::Values(TabStopCase{"Single", "Single", 0}, TabStopCase{"Multiple", "Multiple", 1},
                                           TabStopCase{"Null", nullptr, 0}, TabStopCase{"Other", "single", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The decode throws for a stored value starting with "#". The link then shows an empty edit with
// the hint as placeholder and raises no box.
TEST_F(DataControlsTest, CodecValueThatCannotBeReadShowsTheHintOnly) {
    sqlExec(file(), "insert into t values (1, '#unreadable#', 'b', 0, 'Single', 'RAW')");
    open(true);
    auto* link = edit->findChild<DBEditLink*>();
    ASSERT_NE(link, nullptr);
    link->setCodec({[](const std::string& s) -> std::string {
                        if (s.front() == '#') throw std::runtime_error("cannot read " + s);
                        return s;
                    },
                    [](const std::string& s) { return s; }, [](const std::string&) { return true; }},
                   "cannot be read here");
    EXPECT_TRUE(link->unreadable());
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(edit->placeholderText(), "cannot be read here");
    EXPECT_TRUE(dialogs.boxes().empty());
    // Typing a new value replaces it, and the hint goes.
    edit->setFocus();
    QTest::keyClicks(edit, "fresh");
    elsewhere->setFocus();
    navigator->button(DBNavigator::nbPost)->click();
    // Encode is the identity here, so the typed text is stored as typed, and the unreadable flag
    // and the hint are cleared.
    EXPECT_EQ(sqlValue(file(), "select name from t"), SqlValue("fresh"));
    EXPECT_FALSE(link->unreadable());
    EXPECT_EQ(edit->placeholderText(), "");
}

// Closing the table disables every navigator button and empties the edit and makes it read-only;
// reopening shows the record again and re-enables Edit.
TEST_F(DataControlsTest, NavigatorDisabledOnAClosedTable) {
    sqlExec(file(), "insert into t values (1, 'a', 'b', 0, 'Single', 'RAW')");
    open(false);
    table->close();
    for (QToolButton* b : navigator->findChildren<QToolButton*>())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(edit->text(), "");
    EXPECT_TRUE(edit->isReadOnly());
    table->open();
    EXPECT_EQ(edit->text(), "a");
    EXPECT_TRUE(navigator->button(DBNavigator::nbEdit)->isEnabled());
}

}  // namespace
