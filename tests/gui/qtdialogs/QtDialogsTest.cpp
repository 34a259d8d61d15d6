// The program's message boxes: icon, buttons, caption and text as the operator sees them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>

#include "platform/ui/QtDialogs.h"

using namespace norva;

namespace {

// What a message box showed when it was answered. Every field keeps its default, and `shown` stays
// false, if no QMessageBox became the active modal widget.
struct Seen {
    bool shown = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool modal = false;
    QWidget* over = nullptr;  // the window the box shows over
};

// Answers the next message box by pressing `press`, recording what it showed.
Seen answerNextBox(QMessageBox::StandardButton press, const std::function<void()>& open) {
    Seen seen;
    QTimer poll;
    // `open` blocks in the box's own modal loop, so the check has to run from a timer inside that
    // loop. Each tick does nothing until a QMessageBox is the active modal widget.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        // Stopping first means only the first box is recorded and answered.
        poll.stop();
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.modal = box->isModal();
        seen.over = box->parentWidget();
        // The click closes the box, which ends its modal loop and lets `open` return.
        box->button(press)->click();
    });
    // Started before `open`, since `open` does not return while the box is up.
    poll.start(10);
    open();
    return seen;
}

struct BoxCase {
    const char* name;
    std::function<void(QtDialogs&)> open;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

// Lets googletest name a case by its `name` in its output instead of dumping the struct's bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class QtDialogsBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(QtDialogsBoxTest, ShowsIconButtonsCaptionAndText) {
    QtDialogs dialogs;
    Seen seen = answerNextBox(QMessageBox::Ok, [&] { GetParam().open(dialogs); });
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.title, "Caption");
    EXPECT_EQ(seen.text, "first line\nsecond line \u00e9");
    EXPECT_EQ(seen.icon, GetParam().icon);
    EXPECT_EQ(seen.buttons, GetParam().buttons);
}

const std::string kText = "first line\r\nsecond line \xC3\xA9";

// Each case pairs a QtDialogs call with the icon and buttons its box must show. The name generator
// makes the case names read error, warning, information and confirm.
INSTANTIATE_TEST_SUITE_P(Kinds, QtDialogsBoxTest,
                         ::testing::Values(BoxCase{"error", [](QtDialogs& d) { d.error("Caption", kText); },
                                                   QMessageBox::Critical, QMessageBox::Ok},
                                           BoxCase{"warning", [](QtDialogs& d) { d.warning("Caption", kText); },
                                                   QMessageBox::Warning, QMessageBox::Ok},
                                           BoxCase{"information", [](QtDialogs& d) { d.information("Caption", kText); },
                                                   QMessageBox::Information, QMessageBox::Ok},
                                           BoxCase{"confirm", [](QtDialogs& d) { d.confirm("Caption", kText); },
                                                   QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QtDialogs, ConfirmReturnsTheButtonPressed) {
    QtDialogs dialogs;
    // One box per pair: pressing Ok must return Answer::Ok, and pressing Cancel must return
    // Answer::Cancel.
    for (auto [press, answer] :
         {std::pair{QMessageBox::Ok, Dialogs::Answer::Ok}, std::pair{QMessageBox::Cancel, Dialogs::Answer::Cancel}}) {
        Dialogs::Answer got{};
        Seen seen = answerNextBox(press, [&] { got = dialogs.confirm("Question", "Go on?"); });
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(got, answer);
    }
}

TEST(QtDialogs, StandardErrorCarriesTheApplicationCaption) {
    QtDialogs dialogs;
    Seen seen = answerNextBox(QMessageBox::Ok, [&] { dialogs.standardError("File access denied"); });
    ASSERT_TRUE(seen.shown);
    // standardError takes only the message. The caption is fixed and a full stop is added, so
    // "File access denied" shows as "File access denied.".
    EXPECT_EQ(seen.title, "Norvaexporttools");
    EXPECT_EQ(seen.text, "File access denied.");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

// A box raised while a modal window is open (the settings window running a
// Test) shows over that window, not over the main window behind it.
TEST(QtDialogs, BoxShowsOverTheModalWindowInUse) {
    QWidget main;
    main.show();
    // Parented to main, so with no modal window open the first box shows over main.
    QtDialogs dialogs(&main);

    Seen seen = answerNextBox(QMessageBox::Ok, [&] { dialogs.warning("Warning", "\"Sequence\" must have Value"); });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.over, &main);

    QDialog settings(&main);
    settings.setModal(true);
    settings.show();
    // Precondition for the second half: settings must be the active modal widget, or the check
    // below would not test what it claims.
    ASSERT_EQ(QApplication::activeModalWidget(), &settings);
    seen = answerNextBox(QMessageBox::Ok, [&] { dialogs.warning("Warning", "\"Sequence\" must have Value"); });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.over, &settings);
}

}  // namespace
