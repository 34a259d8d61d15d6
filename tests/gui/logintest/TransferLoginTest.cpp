// The transfer "Test" of the settings window against the real FTP server,
// OpenSSH and the asyncssh server: the answer box, what goes to the main
// window's log, and that the connection is open only while "Connected" shows.
#include <algorithm>
#include <optional>

#include "SettingsWindowFixture.h"

namespace fs = std::filesystem;
using namespace norva;
using namespace norva::test;

namespace {

// Compares whole lines, not substrings, so a line such as "Connected." does not count as
// "Connected".
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Values written into the parameter row before the window opens. A nullopt enable or port is how
// the cases get a NULL in that column.
struct Settings {
    // "1" selects FTP and "2" SFTP, as ftp() and sftp() set it; "0", NULL and "3" are the values
    // expected to test nothing.
    std::optional<std::string> enable;
    std::string host;
    std::optional<std::string> port;
    std::string user;
    // storeSettings passes this through crypto::protectSecret, so the row never holds the clear
    // text.
    std::string password;  // in clear; stored protected
    std::string changedir = "/in/";
};

class TransferLoginTest : public SettingsWindowFixture {
protected:
    TempDir keys{"norva-logintest-keys"};  // the SFTP host keys

    // Points the SFTP key storage at this test's key folder and clears the log, so lines written
    // while the window starts are never counted by logLines.
    void mainWindowStarted() override {
        parts().ScSFTP.ScFileStorage1.setFolder(keys.path());
        log()->clear();
    }

    // An empty log gives no lines rather than one empty string, so the tests can expect an empty
    // vector when nothing was written.
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        const QString text = log()->toPlainText();
        if (!text.isEmpty())
            for (const QString& l : text.split(QLatin1Char('\n'))) lines.push_back(l.toStdString());
        return lines;
    }

    QRadioButton* option(int index) { return radio("DBOPtions", index); }

    // What the box showed and the state of the connection and the log at that moment.
    struct Seen {
        // True when either the FTP client or the SSH client was connected at the moment the box
        // came up.
        bool open = false;
        std::vector<std::string> log;
    };
    // One entry per box shown after startWith installed the hook; the looping tests clear it
    // before each case.
    std::vector<Seen> seen;

    void storeSettings(const Settings& s) {
        addSettings(db(), {{"ExtractPath", out.slash()},
                           {"ftp_enable", s.enable},
                           {"ftp_host", s.host},
                           {"ftp_username", s.user},
                           {"ftp_password", crypto::protectSecret(s.password)},
                           {"ftp_changedir", s.changedir},
                           {"ftp_portno", s.port}});
    }

    // The settings are stored before start so the window reads them, and the hook is set after
    // start so boxes raised while starting are not recorded. Page 1 is the page that holds the
    // transfer edits.
    void startWith(const Settings& s) {
        storeSettings(s);
        start();
        showPage(1);
        dialogs.onBox = [this](const Box&) {
            // The connection state is taken while the box is up, because expectAnswer later checks
            // that both clients are closed again.
            seen.push_back({parts().IdFTP.IdFTP.connected() || parts().ScSFTP.ScSSHClient.pollConnected(), logLines()});
        };
    }

    // Sends a real mouse click, so the button takes the focus the way it would for a user.
    void clickTest() { QTest::mouseClick(w<QPushButton>("Button3"), Qt::LeftButton); }

    // Aggregate order is enable, host, port, user, password; changedir keeps its "/in/" default.
    Settings ftp() const {
        return {"1", fixtureValue("ftp", "HOST"), fixtureValue("ftp", "PORT"), fixtureValue("ftp", "USER"),
                fixtureValue("ftp", "PASSWORD")};
    }

    Settings sftp() const {
        return {"2", fixtureValue("sftp", "HOST"), fixtureValue("sftp", "PORT"), fixtureValue("sftp", "USER"),
                fixtureValue("sftp", "PASSWORD")};
    }

    // The key file is named after the SFTP host with ".key" and ends in a newline.
    void storeHostKey(const std::string& keyLine) {
        writeFile(keys / (fixtureValue("sftp", "HOST") + ".key"), keyLine + "\n");
    }

    // One box, the answer, with the application's title.
    void expectAnswer(const std::string& answer) {
        // ASSERT rather than EXPECT, so the reads of boxes()[0] below never run on an empty list.
        ASSERT_EQ(dialogs.boxes().size(), 1u) << ::testing::PrintToString(dialogs.texts());
        EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Information);
        EXPECT_EQ(dialogs.boxes()[0].caption, "Norvaexporttools");
        EXPECT_EQ(dialogs.boxes()[0].text, answer);
        EXPECT_FALSE(parts().IdFTP.IdFTP.connected());
        EXPECT_FALSE(parts().ScSFTP.ScSSHClient.pollConnected());
    }
};

// Each pass calls TearDown and SetUp by hand so every enable value starts from a fresh window and
// a fresh parameter.db.
TEST_F(TransferLoginTest, DisableOrNoChoiceShowsNothingAndConnectsNowhere) {
    for (const std::optional<std::string>& enable :
         {std::optional<std::string>("0"), std::optional<std::string>(), std::optional<std::string>("3")}) {
        // The absent value has no text of its own, so the trace shows "NULL" for it.
        SCOPED_TRACE(enable.value_or("NULL"));
        TearDown();
        SetUp();
        Settings s = ftp();
        s.enable = enable;
        startWith(s);
        clickTest();
        EXPECT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
        EXPECT_TRUE(logLines().empty()) << ::testing::PrintToString(logLines());
    }
}

// The saved row points at a closed port with a wrong login, so "Connected" can only come from the
// values typed on the page.
TEST_F(TransferLoginTest, UnsavedFtpChoiceTestsFtpWithTheValuesOnThePage) {
    // Saved: no choice and settings that could not log in.
    Settings saved{std::nullopt, "127.0.0.1", std::to_string(closedPort()), "nobody", "wrong"};
    startWith(saved);
    // Clicks 6 pixels in from the left edge, halfway down the button.
    QTest::mouseClick(option(1), Qt::LeftButton, {}, QPoint(6, option(1)->height() / 2));
    ASSERT_TRUE(option(1)->isChecked());
    typeInto(w<QLineEdit>("DBEdit10"), QString::fromStdString(fixtureValue("ftp", "HOST")));
    typeInto(w<QLineEdit>("DBEdit14"), QString::fromStdString(fixtureValue("ftp", "PORT")));
    typeInto(w<QLineEdit>("DBEdit11"), QString::fromStdString(fixtureValue("ftp", "USER")));
    typeInto(w<QLineEdit>("DBEdit12"), QString::fromStdString(fixtureValue("ftp", "PASSWORD")));
    // The password is still only typed (the focus stays in its edit): the test hands it over itself.
    ASSERT_TRUE(form->linkOf(QStringLiteral("DBEdit12"))->pending());
    // QAbstractButton::click() does not move the focus, so the password edit keeps its typed text
    // and the Test handler has to take it over itself.
    w<QPushButton>("Button3")->click();

    expectAnswer("Connected");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].open);
    // Nothing saved: the row stays in edit state, the file holds the old values.
    EXPECT_EQ(parts().TParameter.state(), Dataset::State::Edit);
    EXPECT_EQ(sqlValue(db(), "select ftp_username from parameter"), SqlValue("nobody"));
    EXPECT_EQ(sqlValue(db(), "select ftp_enable from parameter"), SqlValue());
}

// Only what the transfer raises answers "Failed". Any other failure is an error
// like every other, and nothing connects: a port typed on the page that the table
// refuses, or a settings table that has lost a column the login reads.
TEST_F(TransferLoginTest, FailureOutsideTheTransferIsAnErrorNotFailed) {
    struct Case {
        const char* name;
        const char* droppedColumn;  // dropped from the file after the settings are stored
        const char* typedPort;      // typed into the port edit and left there
        const char* box;
    };
    // Each case runs once for FTP and once for SFTP, four runs in all.
    const Case cases[] = {
        {"port the table refuses", nullptr, "21a", "'21a' is not a valid integer value."},
        {"settings table without ftp_changedir", "ftp_changedir", nullptr,
         "TParameter: Field 'ftp_changedir' not found."},
    };
    for (const Case& c : cases) {
        for (const Settings& s : {ftp(), sftp()}) {
            // The dereference relies on ftp() and sftp() always setting enable.
            SCOPED_TRACE(std::string(c.name) + ", ftp_enable " + *s.enable);
            TearDown();
            SetUp();
            storeSettings(s);
            // The column is dropped after the row is stored, so the stored values exist but the
            // window opens on a table without that column.
            if (c.droppedColumn) sqlExec(db(), std::string("alter table parameter drop column ") + c.droppedColumn);
            start();
            showPage(1);
            // Makes sure the start-up raised nothing, so the one box checked below comes from the
            // click.
            ASSERT_TRUE(dialogs.boxes().empty()) << ::testing::PrintToString(dialogs.texts());
            if (c.typedPort) {
                typeInto(w<QLineEdit>("DBEdit14"), QString::fromLatin1(c.typedPort));
                // Still only typed (the focus stays in its edit): the click hands it over.
                ASSERT_TRUE(form->linkOf(QStringLiteral("DBEdit14"))->pending());
            }
            w<QPushButton>("Button3")->click();

            ASSERT_EQ(dialogs.boxes().size(), 1u) << ::testing::PrintToString(dialogs.texts());
            EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
            EXPECT_EQ(dialogs.boxes()[0].caption, "Norvaexporttools");
            EXPECT_EQ(dialogs.boxes()[0].text, c.box);
            // An error outside the transfer writes nothing to the log, leaves both clients closed
            // and keeps the settings window open.
            EXPECT_TRUE(logLines().empty()) << ::testing::PrintToString(logLines());
            EXPECT_FALSE(parts().IdFTP.IdFTP.connected());
            EXPECT_FALSE(parts().ScSFTP.ScSSHClient.pollConnected());
            EXPECT_TRUE(form->isVisible());
        }
    }
}

TEST_F(TransferLoginTest, FtpAnswersConnectedOrFailedAndLogsOnlyTheClientsLines) {
    const std::string user2 = fixtureValue("ftp", "USER2");
    const std::string password2 = fixtureValue("ftp", "PASSWORD2");
    // The two blank-password cases only prove something if the fixture password really ends in a
    // blank.
    ASSERT_EQ(password2.back(), ' ');
    struct Case {
        const char* name;
        std::function<void(Settings&)> change;
        const char* answer;
    };
    const Case cases[] = {
        {"correct login", [](Settings&) {}, "Connected"},
        {"folder that does not exist", [](Settings& s) { s.changedir = "/no/such/folder/"; }, "Connected"},
        {"empty folder", [](Settings& s) { s.changedir = ""; }, "Connected"},
        {"wrong password", [](Settings& s) { s.password += "x"; }, "Failed"},
        {"unknown user", [](Settings& s) { s.user = "nobody"; }, "Failed"},
        {"closed port", [](Settings& s) { s.port = std::to_string(closedPort()); }, "Failed"},
        {"NULL port", [](Settings& s) { s.port.reset(); }, "Failed"},
        {"port not a number", [](Settings& s) { s.port = "ftp"; }, "Failed"},
        {"host that does not resolve", [](Settings& s) { s.host = "no-such-host.invalid"; }, "Failed"},
        // The password goes as stored: its blanks count.
        {"password ending in a blank",
         [&](Settings& s) {
             s.user = user2;
             s.password = password2;
         },
         "Connected"},
        {"same password without its blank",
         [&](Settings& s) {
             s.user = user2;
             s.password = password2.substr(0, password2.size() - 1);
         },
         "Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        seen.clear();
        Settings s = ftp();
        // The change is applied before startWith, so it is what gets stored in parameter.db.
        c.change(s);
        startWith(s);
        clickTest();
        expectAnswer(c.answer);
        const std::vector<std::string> log = logLines();
        // "Failed" appears only in the box, never as a line of the log.
        EXPECT_FALSE(contains(log, "Failed"));
        for (const std::string& line : log) {
            EXPECT_EQ(line.find(s.password), std::string::npos) << line;
            EXPECT_EQ(line.find("PASS"), std::string::npos) << line;
        }
        if (std::string(c.answer) == "Connected") {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_TRUE(seen[0].open);
            // The log expected while the box is up; the first line uses the host as stored, so it
            // also covers the changed-host cases.
            const std::vector<std::string> atBox = {"Connecting to " + s.host + ".", "Connected.",
                                                    "Connection established"};
            EXPECT_EQ(seen[0].log, atBox);
            // Closed after the box, nothing changed into, nothing sent.
            std::vector<std::string> after = atBox;
            // Exact equality with these five lines shows nothing else was logged: no change of
            // folder and no command after the login.
            after.insert(after.end(), {"Disconnecting.", "Disconnected."});
            EXPECT_EQ(log, after);
        }
    }
}

// A connection opened before the click must be closed first, so after the log is cleared the first
// two lines are the disconnect.
TEST_F(TransferLoginTest, FtpConnectionLeftOpenIsClosedFirst) {
    startWith(ftp());
    parts().IdFTP.connectAndLogin(runner().ftpSettings());
    ASSERT_TRUE(parts().IdFTP.IdFTP.connected());
    log()->clear();
    clickTest();
    expectAnswer("Connected");
    const std::vector<std::string> log = logLines();
    // Guards the two index reads below.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "Disconnecting.");
    EXPECT_EQ(log[1], "Disconnected.");
}

TEST_F(TransferLoginTest, SftpAnswersConnectedOnlyForATrustedKeyAndAValidLogin) {
    const std::string hostKey = fixtureValue("sftp", "HOSTKEY_LINE");
    const std::string oddKey = fixtureValue("sftp", "ODD_HOSTKEY_LINE");
    struct Case {
        const char* name;
        std::optional<std::string> storedKey;  // nullopt: no key file
        std::function<void(Settings&)> change;
        const char* answer;
    };
    const Case cases[] = {
        {"trusted key", hostKey, [](Settings&) {}, "Connected"},
        // The SSH client trims user, password and host.
        {"blanks around the values", hostKey,
         [](Settings& s) {
             // Blanks and a tab around host, user and password; the case expects "Connected"
             // anyway.
             s.host = " " + s.host + " ";
             s.user = " " + s.user + "\t";
             s.password = " " + s.password + " ";
         },
         "Connected"},
        {"a folder that does not exist", hostKey, [](Settings& s) { s.changedir = "/no/such/"; }, "Connected"},
        // The login test needs no SFTP subsystem.
        {"server without SFTP", oddKey, [](Settings& s) { s.port = fixtureValue("sftp", "NOSFTP_PORT"); }, "Connected"},
        {"no key stored", std::nullopt, [](Settings&) {}, "Failed"},
        {"another key stored", oddKey, [](Settings&) {}, "Failed"},
        {"wrong password", hostKey, [](Settings& s) { s.password += "x"; }, "Failed"},
        {"empty user", hostKey, [](Settings& s) { s.user = " "; }, "Failed"},
        {"closed port", hostKey, [](Settings& s) { s.port = std::to_string(closedPort()); }, "Failed"},
        {"NULL port", hostKey, [](Settings& s) { s.port.reset(); }, "Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        seen.clear();
        // The key folder outlives TearDown and SetUp, so it is emptied by hand before each case
        // stores its own key.
        for (const auto& e : fs::directory_iterator(keys.path())) fs::remove(e.path());
        if (c.storedKey) storeHostKey(*c.storedKey);
        Settings s = sftp();
        c.change(s);
        startWith(s);
        clickTest();
        expectAnswer(c.answer);
        const std::vector<std::string> log = logLines();
        for (const std::string& line : log) EXPECT_EQ(line.find(s.password), std::string::npos) << line;
        if (std::string(c.answer) == "Connected") {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_TRUE(seen[0].open);
            EXPECT_EQ(seen[0].log, std::vector<std::string>{"SSH Connected"});
            EXPECT_EQ(log, (std::vector<std::string>{"SSH Connected", "SSH Disconnected"}));
        } else {
            // A failed SFTP login logs nothing at all, not even a connect line.
            EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
        }
        // The key storage is only read.
        EXPECT_EQ(std::distance(fs::directory_iterator(keys.path()), fs::directory_iterator()), c.storedKey ? 1 : 0);
    }
}

// The open connection's disconnect comes first, then the test's own connect and disconnect.
TEST_F(TransferLoginTest, SftpConnectionLeftOpenIsClosedFirst) {
    storeHostKey(fixtureValue("sftp", "HOSTKEY_LINE"));
    startWith(sftp());
    parts().ScSFTP.connect(runner().sftpSettings());
    log()->clear();
    clickTest();
    expectAnswer("Connected");
    EXPECT_EQ(logLines(), (std::vector<std::string>{"SSH Disconnected", "SSH Connected", "SSH Disconnected"}));
}

TEST_F(TransferLoginTest, WindowStaysUsableAfterAFailure) {
    Settings s = ftp();
    s.password += "x";
    startWith(s);
    clickTest();
    expectAnswer("Failed");
    // Cleared so that the second expectAnswer sees only the box from the second click.
    dialogs.clear();
    // Only the password is corrected on the page; the same window must then connect.
    typeInto(w<QLineEdit>("DBEdit12"), QString::fromStdString(fixtureValue("ftp", "PASSWORD")));
    clickTest();
    expectAnswer("Connected");
    EXPECT_TRUE(form->isVisible());
}

}  // namespace
