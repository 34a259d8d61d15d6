/*
 * Builds the settings window under test on top of a real main window. SetUp sends the secret key
 * to a temporary folder and calls createParameterDb on the folder's parameter.db. start() writes
 * the connection files, builds the main window, and then opens the settings window over it.
 * TearDown destroys the two windows in reverse order and resets the test hooks. The helpers find
 * controls by object name and drive them with real key events, so the windows' own handlers run.
 */
#include "SettingsWindowFixture.h"

#include <QComboBox>
#include <QCoreApplication>

#include "platform/ui/OpenFileDialog.h"

namespace norva::test {

SqlRow definitionRow(const SqlRow& changes) {
    // This is the base row; withColumns overwrites names that match and appends new ones, so
    // passing {{"Seq","20"}} gives the same row with Seq set to 20.
    SqlRow row = {{"Seq", "10"},
                  {"Description", "Orders"},
                  {"ExtractionMethod", "Single"},
                  {"WithFieldName", "0"},
                  {"FieldDelimeter", "TAB"},
                  {"FieldName4Filename", "fname"},
                  {"FieldName4ZipFileName", ""},
                  {"QueryLoop", ""},
                  {"QueryPending", "select 'orders.txt' as fname, 7 as a"},
                  {"HeaderAndDetail", "0"},
                  {"QueryHeader", ""},
                  {"QueryDetail", ""},
                  {"QueryExecAfter", "select 1"},
                  {"ExtractEngine", "RAW"},
                  {"SingleZipFile", "0"}};
    return withColumns(std::move(row), changes);
}

void SettingsWindowFixture::SetUp() {
    // Passwords protected during the test use a key file in its own temp folder, not the default
    // location.
    crypto::setSecretKeyFileForTesting((secret / "secret.key").string());
    createParameterDb(db());
}

void SettingsWindowFixture::TearDown() {
    // The window's controls listen to the main window's tables: it goes first.
    form.reset();
    main.reset();
    // The hooks are reset so that a chooser or key file set by one test cannot carry over into the
    // next.
    OpenFileDialog::setChooserForTesting({});
    crypto::setSecretKeyFileForTesting("");
}

void SettingsWindowFixture::start(bool serverDown) {
    // With serverDown the port is one that nothing listens on, so the main window starts without a
    // connection and the active-query check below is skipped.
    writeMyIp(dir.path(), fixtureValue("mariadb", "DATABASE"), "0");
    writeDbSetting(dir.path(), fixtureValue("mariadb", "HOST"),
                   serverDown ? std::to_string(closedPort()) : fixtureValue("mariadb", "PORT"));
    main = std::make_unique<TFMain>(&dialogs, dir.slash());
    if (!serverDown) {
        // If the connection fails, the failure message shows whatever boxes the main window
        // raised.
        ASSERT_TRUE(parts().TQuery.active()) << ::testing::PrintToString(dialogs.texts());
        mainWindowStarted();
    }
    // Boxes from the main window's startup are dropped, so tests see only those raised from the
    // settings window on.
    dialogs.clear();
    form = std::make_unique<TFSetParameter>(main.get(), main->runner(), main->dialogs());
    form->show();
    form->activateWindow();
    // Waits until the offscreen window is active before any keystrokes are sent to its controls.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
}

void SettingsWindowFixture::showPage(int index) {
    w<QTabWidget>("PageControl1")->setCurrentIndex(index);
    // Lets the events queued by the page switch run before the test touches controls on the new
    // page.
    QCoreApplication::processEvents();
}

void SettingsWindowFixture::typeInto(QWidget* control, const QString& text) {
    control->setFocus();
    // An editable combo box is typed into through its line edit.
    if (auto* combo = qobject_cast<QComboBox*>(control)) control = combo->lineEdit();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->selectAll();
        // Delete is sent only when the selection is not empty, so an edit that is already empty
        // gets no extra key event before the new text.
        if (!edit->selectedText().isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        memo->selectAll();
        QTest::keyClick(memo, Qt::Key_Delete);
    }
    QTest::keyClicks(control, text);
}

QRadioButton* SettingsWindowFixture::radio(const char* group, int index) {
    auto* link = dynamic_cast<DBRadioGroupLink*>(form->linkOf(QString::fromLatin1(group)));
    // A link that is not a radio group, or an index past its buttons, fails the test and returns
    // null without aborting it.
    if (!link || index >= static_cast<int>(link->buttons().size())) {
        ADD_FAILURE() << "no button " << index << " in " << group;
        return nullptr;
    }
    return link->buttons()[static_cast<std::size_t>(index)];
}

}  // namespace norva::test
