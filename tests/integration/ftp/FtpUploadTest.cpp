// FTP upload against the pyftpdlib server of tests/fixtures/ftp.sh: what arrives in the
// served folder, the status lines the log shows, and how failures leave the connection.
#include "platform/transfer/ftp/FtpUploader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace norva {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using test::closedPort;
using test::fixtureValue;
using test::readFile;
using test::writeFile;

// The status lines of a good upload to a numeric host, from connect to disconnect; an upload to a
// host given by name adds a resolving line in front.
const Lines kSuccessByAddress = {
    "Connecting to 127.0.0.1.", "Connected.",     "Connection established", "Starting FTP transfer",
    "Transfer complete",        "Disconnecting.", "Disconnected.",
};

// A unique remote name per test, since the tests share one server and may run at once.
std::string uniqueName(const std::string& stem, const std::string& extension) {
    // The suite name, test name, stem and process id together keep names apart across tests and
    // across runs at the same time. Each '/' becomes '_' so the name stays a single path
    // component.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name() + "_" + stem;
    for (char& c : name)
        if (c == '/') c = '_';
    return name + "_" + std::to_string(::getpid()) + extension;
}

std::string allByteValues(std::size_t size) {
    std::string bytes(size, '\0');
    // 7 is odd, so within each block of 256 consecutive i the value i*7 takes every byte value
    // once, and i/256 shifts each block; for example i=1 gives 7 and i=256 gives (1792+1)&0xFF=1.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A folder of its own in the served folder, where the odd servers note what they saw
// on a connection that had changed into it.
class ServerFolder {
public:
    // Creates the folder at once; the destructor removes it through an error_code, so a failed
    // removal never throws from a destructor.
    ServerFolder(const fs::path& root, const std::string& name) : path_(root / name) { fs::create_directories(path_); }
    ~ServerFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ServerFolder(const ServerFolder&) = delete;
    ServerFolder& operator=(const ServerFolder&) = delete;

    // The CWD target is the folder's last name component below the served root, since path_ is
    // root/name.
    std::string changedir() const { return "/" + path_.filename().string(); }
    std::string notes() const {
        const fs::path file = path_ / "server-notes.txt";
        // An empty string means the server has written no notes yet.
        return fs::exists(file) ? readFile(file) : std::string();
    }
    // Notes the server writes once the client has gone; waits for them to come.
    std::string awaitNotes() const {
        // Polls every 20 ms for up to 60 s and then returns whatever is there, which may still be
        // empty.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (notes().empty() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return notes();
    }

private:
    fs::path path_;
};

class FtpUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fixtureValue("ftp", "ROOT");
        settings.extractPath = extract.slash();
        settings.host = fixtureValue("ftp", "HOST");
        settings.port = fixtureValue("ftp", "PORT");
        settings.username = fixtureValue("ftp", "USER");
        settings.password = fixtureValue("ftp", "PASSWORD");
        settings.changedir = "/in";
        // Every status line is collected so that the tests can compare the whole sequence exactly.
        uploader.setOnStatus([this](const std::string& line) { log.push_back(line); });
    }

    // Returns the bare name, because UploadFile takes names relative to the extract path.
    std::string localFile(const std::string& name, const std::string& bytes) {
        writeFile(extract / name, bytes);
        return name;
    }

    // The log and every error text must be free of both the real and the tried password.
    void expectNoSecret(const std::string& text, const std::string& secret) {
        EXPECT_FALSE(contains(text, secret)) << text;
        for (const auto& line : log) EXPECT_FALSE(contains(line, secret)) << line;
    }

    // Returns the FtpError text. An upload that succeeds records a test failure and returns an
    // empty string; any other exception type passes through to the test.
    std::string errorOf(const FtpSettings& s, const std::string& name) {
        try {
            uploader.UploadFile(s, name);
        } catch (const FtpError& e) {
            return e.what();
        }
        ADD_FAILURE() << "upload of " << name << " did not fail";
        return {};
    }

    test::TempDir extract{"norva-ftp-extract"};
    fs::path root;
    FtpSettings settings;
    FtpUploader uploader;
    Lines log;
};

TEST_F(FtpUploadTest, FilesArriveByteForByte) {
    struct Case {
        std::string stem, extension, bytes;
    };
    // Sizes run from empty to over 3 MiB. Lone CR and LF, and the 0x1A byte, show that no
    // text-mode conversion takes place.
    const std::vector<Case> cases = {
        {"archive", ".zip", "PK\x03\x04" + allByteValues(3 * 1024 * 1024 + 17)},
        {"report", ".pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n" + allByteValues(70000) + "\n%%EOF\n"},
        {"rows", ".txt",
         "1;Gr\xFC\xDF"
         "e;3,5\r\n2;Caf\xE9;4\r\n\r\nlast\r\n"},
        {"lone line ends", ".txt", "a\nb\rc\r\n\x1A"},
        {"empty", ".txt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::string name = localFile(uniqueName(c.stem, c.extension), c.bytes);
        log.clear();
        uploader.UploadFile(settings, name);
        EXPECT_EQ(readFile(root / "in" / name), c.bytes);
        EXPECT_EQ(log, kSuccessByAddress);
        // After a successful upload the uploader has closed its connection.
        EXPECT_FALSE(uploader.IdFTP.connected());
    }
}

TEST_F(FtpUploadTest, ChangesIntoTheFolderAndStoresUnderTheBareName) {
    struct Case {
        std::string changedir;
        fs::path folder;
    };
    // pyftpdlib takes the bare CWD as its root folder.
    const std::vector<Case> cases = {{"/in", "in"}, {"/in/", "in"}, {"in", "in"}, {"", "."}, {"/", "."}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("changedir '" + cases[i].changedir + "'");
        // The case index makes both the name and the content unique, so each file can only have
        // come from its own case.
        const std::string name = localFile(uniqueName(std::to_string(i), ".zip"), "PK" + std::to_string(i));
        settings.changedir = cases[i].changedir;
        uploader.UploadFile(settings, name);
        EXPECT_EQ(readFile(root / cases[i].folder / name), "PK" + std::to_string(i));
        EXPECT_EQ(std::filesystem::exists(root / "in" / name), cases[i].folder == "in");
    }
}

TEST_F(FtpUploadTest, ReplacesAnExistingRemoteFile) {
    const std::string name = uniqueName("again", ".zip");
    // A 100000-byte remote file replaced by 15 bytes must leave no tail, so the store truncates
    // and does not overwrite in place.
    writeFile(root / "in" / name, std::string(100000, 'o'));
    localFile(name, "new and shorter");
    uploader.UploadFile(settings, name);
    EXPECT_EQ(readFile(root / "in" / name), "new and shorter");
}

TEST_F(FtpUploadTest, StatusLinesOfASuccessfulUpload) {
    struct Case {
        std::string host;
        Lines expected;
    };
    Lines byName = kSuccessByAddress;
    // The resolving line comes before connecting, and only when the host is a name.
    byName.insert(byName.begin(), "Resolving hostname localhost.");
    const std::vector<Case> cases = {{"127.0.0.1", kSuccessByAddress}, {"localhost", byName}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string name = localFile(uniqueName(c.host, ".zip"), "PK");
        settings.host = c.host;
        log.clear();
        uploader.UploadFile(settings, name);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(readFile(root / "in" / name), "PK");
    }
}

TEST_F(FtpUploadTest, PasswordIsSentAsStoredWithItsTrailingBlank) {
    const std::string withBlank = fixtureValue("ftp", "PASSWORD2");
    // The fixture's second password ends in a blank; the exact value logs in, and the same value
    // without the blank is refused with 530.
    ASSERT_EQ(withBlank.back(), ' ');
    settings.username = fixtureValue("ftp", "USER2");

    settings.password = withBlank;
    const std::string name = localFile(uniqueName("blank", ".zip"), "PK blank");
    uploader.UploadFile(settings, name);
    EXPECT_EQ(readFile(root / "in" / name), "PK blank");

    settings.password = withBlank.substr(0, withBlank.size() - 1);
    const std::string message = errorOf(settings, name);
    EXPECT_TRUE(message.starts_with("530 ")) << message;
}

TEST_F(FtpUploadTest, RefusedLoginClosesTheConnectionAndNamesNoPassword) {
    const std::string realPassword = settings.password;
    const std::string name = localFile(uniqueName("login", ".zip"), "PK");
    settings.password = "Wr0ng-Secret-417";

    const std::string message = errorOf(settings, name);
    EXPECT_TRUE(message.starts_with("530 ")) << message;
    expectNoSecret(message, "Wr0ng-Secret-417");
    expectNoSecret(message, realPassword);
    // 'Connection established' is missing because it follows only a successful login; the refused
    // login closes the connection right away.
    EXPECT_EQ(log, (Lines{"Connecting to 127.0.0.1.", "Connected.", "Disconnecting.", "Disconnected."}));
    EXPECT_FALSE(uploader.IdFTP.connected());
    EXPECT_FALSE(fs::exists(root / "in" / name));

    // The client closed the connection itself: the next upload has nothing to close.
    settings.password = realPassword;
    log.clear();
    uploader.UploadFile(settings, name);
    EXPECT_EQ(log, kSuccessByAddress);
}

TEST_F(FtpUploadTest, RefusedChangeOfDirectoryLeavesTheConnectionForTheNextUpload) {
    struct Case {
        std::string what, userKey, changedir, reply;
    };
    // Each user makes the fixture server refuse the CWD in its own way, with the reply code that
    // the message must start with.
    const std::vector<Case> cases = {
        {"missing folder", "USER", "/no/such/folder", "550 "},
        // An empty ftp_changedir still sends the bare "CWD"; this server refuses it.
        {"bare CWD refused", "NOCWD_USER", "", "501 "},
        {"folder busy for now", "BUSYCWD_USER", "/in", "450 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = localFile(uniqueName("cwd", ".zip"), "PK cwd");
        settings.username = fixtureValue("ftp", c.userKey);
        settings.changedir = c.changedir;
        log.clear();
        const std::string message = errorOf(settings, name);
        EXPECT_TRUE(message.starts_with(c.reply)) << message;
        // The connection stays open after the refused CWD, and no transfer line is logged.
        EXPECT_EQ(log, (Lines{"Connecting to 127.0.0.1.", "Connected.", "Connection established"}));
        EXPECT_TRUE(uploader.IdFTP.connected());
        EXPECT_FALSE(fs::exists(root / name));

        settings.username = fixtureValue("ftp", "USER");
        settings.changedir = "/in";
        log.clear();
        uploader.UploadFile(settings, name);
        // The next upload first closes the connection that was left open, then runs the full
        // sequence of a good upload.
        Lines expected = {"Disconnecting.", "Disconnected."};
        expected.insert(expected.end(), kSuccessByAddress.begin(), kSuccessByAddress.end());
        EXPECT_EQ(log, expected);
        EXPECT_EQ(readFile(root / "in" / name), "PK cwd");
    }
}

// A store that the server fails after it began, or that stops moving, fails the
// upload: it never counts as delivered, and it never waits for ever. A connection
// that broke that way is dropped by the next upload without a word: a server that
// went silent would hold a QUIT for the whole reply limit.
TEST_F(FtpUploadTest, StoreFailingOrStallingAfterItBeganFailsTheUpload) {
    struct Case {
        std::string what, userKey;
        std::size_t size;
        std::string message;
        std::string lastLine;
    };
    // 24u << 20 is 24 MiB. Stalls end as 'Transfer aborted'; failures after all the data was sent
    // end as 'Transfer complete'.
    const std::vector<Case> cases = {
        // More than the socket buffers of both ends hold, so the client has to wait.
        {"server stops reading the data", "STALL_USER", 24u << 20, "The transfer made no progress for 2 s.",
         "Transfer aborted"},
        {"552 after the data", "FULL_USER", 100000, "552 Requested file action aborted. Exceeded storage allocation.",
         "Transfer complete"},
        {"control connection closed before 226", "DROP_USER", 100000, "Connection closed by the server.",
         "Transfer complete"},
        {"server silent after the data", "MUTE_USER", 100000, "The transfer made no progress for 2 s.",
         "Transfer complete"},
    };
    // The no-progress limit is 60 s by default; the test lowers the limits to 2 s, which the
    // messages then quote.
    EXPECT_EQ(uploader.IdFTP.stallLimit(), std::chrono::seconds(60));
    uploader.IdFTP.setTimeLimitsForTest(std::chrono::seconds(2), std::chrono::seconds(2));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case gets the odd server's notes, and it is removed at the end
        // of the iteration.
        const ServerFolder folder(root, uniqueName(c.userKey, ""));
        const std::string bytes = allByteValues(c.size);
        const std::string name = localFile(uniqueName("store", ".zip"), bytes);
        settings.username = fixtureValue("ftp", c.userKey);
        settings.changedir = folder.changedir();
        log.clear();
        EXPECT_EQ(errorOf(settings, name), c.message);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.lastLine);
        EXPECT_TRUE(uploader.IdFTP.connected());  // left for the next upload to close

        settings.username = fixtureValue("ftp", "USER");
        settings.changedir = "/in";
        log.clear();
        uploader.UploadFile(settings, name);
        Lines expected = {"Disconnecting.", "Disconnected."};
        expected.insert(expected.end(), kSuccessByAddress.begin(), kSuccessByAddress.end());
        EXPECT_EQ(log, expected);
        EXPECT_TRUE(readFile(root / "in" / name) == bytes);
        // Empty notes show that the next upload dropped the broken connection without sending it
        // QUIT or any other command.
        EXPECT_EQ(folder.notes(), "");  // no command reached the failed connection
    }
}

// The server's 226 alone is not a delivery: the size it reports for the stored file
// must be the number of bytes sent.
TEST_F(FtpUploadTest, StoredSizeIsCheckedAfterTheStore) {
    struct Case {
        std::string what, userKey;
        std::string beforeName, afterName;  // the error around the quoted name; none: success
        std::size_t kept;                   // bytes the server holds afterwards
    };
    // 13092 bytes are sent; SHORT_USER's server keeps only 1000 of them, and the other two keep
    // all of them.
    const std::size_t size = 13092;
    const std::vector<Case> cases = {
        {"server keeps part of the file", "SHORT_USER", "The server keeps 1000 of the 13092 bytes sent for ", ".",
         1000},
        {"server does not know SIZE", "NOSIZE_USER", "", "", size},
        {"server cannot tell the size now", "BUSYSIZE_USER", "The server did not confirm the size of ",
         ": 450 File busy, try again later.", size},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = allByteValues(size);
        const std::string name = localFile(uniqueName("size", ".zip"), bytes);
        settings.username = fixtureValue("ftp", c.userKey);
        log.clear();
        // An empty beforeName marks a case that must succeed: a server without SIZE is taken at
        // its 226.
        if (c.beforeName.empty()) {
            uploader.UploadFile(settings, name);
            EXPECT_EQ(log, kSuccessByAddress);
        } else {
            // For example: The server keeps 1000 of the 13092 bytes sent for "name". with the name
            // in double quotes.
            const std::string why = c.beforeName + "\"" + name + "\"" + c.afterName;
            EXPECT_EQ(errorOf(settings, name), why);
            // The last two success lines, Disconnecting. and Disconnected., are replaced by the
            // error text, which is also logged as a status line.
            Lines expected(kSuccessByAddress.begin(), kSuccessByAddress.end() - 2);
            expected.push_back(why);
            EXPECT_EQ(log, expected);
            EXPECT_TRUE(uploader.IdFTP.connected());  // left for the next upload to close
            // The failed size check leaves the connection open, so it is closed here before the
            // next case.
            uploader.disconnect();
        }
        // The server's content is checked against the first kept bytes: 1000 for SHORT_USER and
        // the whole 13092 bytes otherwise.
        EXPECT_TRUE(readFile(root / "in" / name) == bytes.substr(0, c.kept));
    }
}

// A sound connection says QUIT, but a server slow to answer it holds the next upload
// only for the QUIT's own limit, not for the reply limit of a minute.
TEST_F(FtpUploadTest, QuitWaitsOnlyForItsOwnLimit) {
    EXPECT_EQ(uploader.IdFTP.quitLimit(), std::chrono::seconds(5));
    // The third limit is the QUIT limit, lowered from 5 s to 1 s; the first two stay at a minute,
    // so only the QUIT limit can keep the wait short.
    uploader.IdFTP.setTimeLimitsForTest(std::chrono::seconds(60), std::chrono::seconds(60), std::chrono::seconds(1));
    const ServerFolder folder(root, uniqueName("quit", ""));
    settings.username = fixtureValue("ftp", "SLOWQUIT_USER");
    settings.changedir = folder.changedir();
    // A missing local file fails after the change of directory, on a sound connection.
    const std::string name = uniqueName("missing", ".zip");
    // The CWD succeeded, so the connection is sound and the next upload sends QUIT on it.
    EXPECT_TRUE(contains(errorOf(settings, name), "No such file or directory"));
    ASSERT_TRUE(uploader.IdFTP.connected());

    log.clear();
    settings.username = fixtureValue("ftp", "USER");
    settings.changedir = "/in";
    localFile(name, "PK after QUIT");
    uploader.UploadFile(settings, name);
    // The server got the QUIT and never answered it, yet the upload that followed still succeeded.
    EXPECT_EQ(folder.awaitNotes(), "QUIT unanswered\n");
    Lines expected = {"Disconnecting.", "Disconnected."};
    expected.insert(expected.end(), kSuccessByAddress.begin(), kSuccessByAddress.end());
    EXPECT_EQ(log, expected);
    EXPECT_EQ(readFile(root / "in" / name), "PK after QUIT");
}

// The no-progress limit counts from the last byte that moved, not from the start.
TEST_F(FtpUploadTest, SlowUploadThatKeepsMovingIsNoStall) {
    uploader.IdFTP.setTimeLimitsForTest(std::chrono::seconds(2), std::chrono::seconds(2));
    // The server reads the first 10 MiB at most 64 KiB every 20 ms: over 3 s in all.
    const std::string bytes = allByteValues(16u << 20);
    const std::string name = localFile(uniqueName("slow", ".zip"), bytes);
    settings.username = fixtureValue("ftp", "SLOW_USER");
    uploader.UploadFile(settings, name);
    EXPECT_EQ(log, kSuccessByAddress);
    EXPECT_TRUE(readFile(root / "in" / name) == bytes);
}

// Between two steps the server may close the control connection by itself; the next
// step then fails instead of logging in again unseen.
TEST_F(FtpUploadTest, ControlConnectionClosedWhileIdleFailsTheNextStep) {
    settings.username = fixtureValue("ftp", "IDLEDROP_USER");
    // Logs in without any CWD, so the server's close falls between login and the next command.
    uploader.connectAndLogin(settings);
    ASSERT_TRUE(uploader.IdFTP.connected());
    // The sleep gives the server time to close the connection before the CWD is sent.
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the server closes at once after the login
    try {
        uploader.IdFTP.changeDir("/in");
        ADD_FAILURE() << "the change of directory went through";
    } catch (const FtpError& e) {
        EXPECT_STREQ(e.what(), "Connection closed by the server.");
    }
    // The failure logs no disconnect lines, and no second login is attempted.
    EXPECT_EQ(log, (Lines{"Connecting to 127.0.0.1.", "Connected.", "Connection established"}));

    log.clear();
    settings.username = fixtureValue("ftp", "USER");
    const std::string name = localFile(uniqueName("after", ".zip"), "PK after the drop");
    uploader.UploadFile(settings, name);
    Lines expected = {"Disconnecting.", "Disconnected."};
    expected.insert(expected.end(), kSuccessByAddress.begin(), kSuccessByAddress.end());
    EXPECT_EQ(log, expected);
    EXPECT_EQ(readFile(root / "in" / name), "PK after the drop");
}

TEST_F(FtpUploadTest, RefusedStoreLogsTransferAborted) {
    const std::string name = localFile(uniqueName("readonly", ".zip"), "PK");
    settings.changedir = "/" + fixtureValue("ftp", "READONLY_DIR");
    const std::string message = errorOf(settings, name);
    EXPECT_TRUE(message.starts_with("550 ")) << message;
    // The refused STOR ends with 'Transfer aborted' after 'Starting FTP transfer', and no file
    // appears in the read-only folder.
    EXPECT_EQ(log, (Lines{"Connecting to 127.0.0.1.", "Connected.", "Connection established", "Starting FTP transfer",
                          "Transfer aborted"}));
    EXPECT_FALSE(fs::exists(root / fixtureValue("ftp", "READONLY_DIR") / name));

    log.clear();
    settings.changedir = "/in";
    uploader.UploadFile(settings, name);
    // Only the first two lines are checked: the connection left open by the refused store is
    // closed first.
    EXPECT_EQ(Lines(log.begin(), log.begin() + 2), (Lines{"Disconnecting.", "Disconnected."}));
}

TEST_F(FtpUploadTest, MissingLocalFileFailsAfterLoginAndChangeOfDirectory) {
    const std::string name = uniqueName("missing", ".zip");
    std::string message = errorOf(settings, name);
    EXPECT_TRUE(contains(message, (extract / name).string())) << message;
    EXPECT_TRUE(contains(message, "No such file or directory")) << message;
    // The log stops at 'Connection established': the local file is opened after login and CWD but
    // before any transfer line.
    EXPECT_EQ(log, (Lines{"Connecting to 127.0.0.1.", "Connected.", "Connection established"}));
    EXPECT_FALSE(fs::exists(root / "in" / name));

    // The change of directory comes first: a missing folder is the error reported.
    log.clear();
    settings.changedir = "/no/such/folder";
    message = errorOf(settings, name);
    EXPECT_TRUE(message.starts_with("550 ")) << message;
    // The connection left from the first failure is closed, then the new attempt fails at its CWD.
    EXPECT_EQ(log, (Lines{"Disconnecting.", "Disconnected.", "Connecting to 127.0.0.1.", "Connected.",
                          "Connection established"}));
}

// A pipe of the file's name is refused like a missing file, without hanging the upload.
TEST_F(FtpUploadTest, LocalPipeInPlaceOfTheFileFailsAtOnce) {
    const std::string name = uniqueName("pipe", ".zip");
    // A plain open of a FIFO for reading blocks until a writer appears; the expected message shows
    // the name is refused as not a regular file.
    ASSERT_EQ(::mkfifo((extract / name).c_str(), 0600), 0);
    const std::string message = errorOf(settings, name);
    EXPECT_EQ(message, "Cannot open file \"" + (extract / name).string() + "\". Not a regular file");
    EXPECT_EQ(log, (Lines{"Connecting to 127.0.0.1.", "Connected.", "Connection established"}));
    EXPECT_FALSE(fs::exists(root / "in" / name));
}

TEST_F(FtpUploadTest, LocalFolderOrMissingFileIsNamedWithTheSystemsReason) {
    const struct {
        const char* stem;
        bool folder;
        const char* reason;
    } cases[] = {
        {"folder", true, "Is a directory"},
        {"missing", false, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::string name = uniqueName(c.stem, ".zip");
        if (c.folder) fs::create_directory(extract / name);
        // Both cases fail after login and leave the connection open, so it is closed here to make
        // the log start at Connecting.
        uploader.IdFTP.disconnect();  // the failure before left the connection open
        log.clear();
        EXPECT_EQ(errorOf(settings, name), "Cannot open file \"" + (extract / name).string() + "\". " + c.reason);
        EXPECT_EQ(log, (Lines{"Connecting to 127.0.0.1.", "Connected.", "Connection established"}));
        EXPECT_FALSE(fs::exists(root / "in" / name));
    }
}

TEST_F(FtpUploadTest, ConnectionFailuresRaiseTheSocketError) {
    struct Case {
        std::string what, host;
        int port;
        Lines expected;
        std::string inMessage;
    };
    // Each failing case must leave no connection open, and the 1 s limits below keep the drop and
    // silence cases short.
    const int closed = closedPort();
    const test::SilentListener dropping(test::SilentListener::Mode::DropsConnects);
    const test::SilentListener mute(test::SilentListener::Mode::AcceptsSilently);
    // An empty host logs nothing and fails with a message naming the host; the mute listener gets
    // as far as Connected and then times out waiting for a greeting.
    const std::vector<Case> cases = {
        {"closed port", "127.0.0.1", closed, {"Connecting to 127.0.0.1."}, std::to_string(closed)},
        {"unknown host",
         "no-such-host.invalid",
         21,
         {"Resolving hostname no-such-host.invalid."},
         "no-such-host.invalid"},
        {"empty host", "", 21, {}, "host"},
        // The connect's limit, not the system's minutes.
        {"host drops packets", "127.0.0.1", dropping.port(), {"Connecting to 127.0.0.1."}, "Timeout was reached"},
        {"server never greets",
         "127.0.0.1",
         mute.port(),
         {"Connecting to 127.0.0.1.", "Connected.", "Disconnecting.", "Disconnected."},
         "timed out"},
    };
    // The connect limit is 60 s by default; here it is lowered to 1 s.
    EXPECT_EQ(uploader.IdFTP.connectLimit(), std::chrono::seconds(60));
    uploader.IdFTP.setTimeLimitsForTest(std::chrono::seconds(1), std::chrono::seconds(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = localFile(uniqueName("refused", ".zip"), "PK");
        settings.host = c.host;
        settings.port = std::to_string(c.port);
        log.clear();
        const std::string message = errorOf(settings, name);
        EXPECT_TRUE(contains(message, c.inMessage)) << message;
        EXPECT_EQ(log, c.expected);
        EXPECT_FALSE(uploader.IdFTP.connected());
    }
}

TEST_F(FtpUploadTest, PortThatIsNoNumberFailsBeforeAnyConnection) {
    struct Case {
        std::optional<std::string> port;
        std::string message;
    };
    // A trailing blank is refused even though portFromStored accepts a leading one; 0 and 70000
    // pass as numbers but fail the range check. A missing value fails with the variant conversion
    // text. None of these logs a line.
    const std::vector<Case> cases = {
        {"", "'' is not a valid integer value"},
        {"abc", "'abc' is not a valid integer value"},
        {"21 ", "'21 ' is not a valid integer value"},
        {"99999999999", "'99999999999' is not a valid integer value"},
        {std::nullopt, "Could not convert variant of type (Null) into type (Integer)"},
        {"0", "Port number 0 is out of range."},
        {"70000", "Port number 70000 is out of range."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        settings.port = c.port;
        log.clear();
        EXPECT_EQ(errorOf(settings, localFile(uniqueName("port", ".zip"), "PK")), c.message);
        EXPECT_EQ(log, Lines{});
    }

    // A connection left open is still closed first.
    settings.port = fixtureValue("ftp", "PORT");
    settings.changedir = "/no/such/folder";
    // A refused CWD leaves a connection open, so the port error that follows must first log its
    // disconnect.
    errorOf(settings, localFile(uniqueName("port", ".zip"), "PK"));
    settings.port = "x";
    log.clear();
    EXPECT_EQ(errorOf(settings, uniqueName("port", ".zip")), "'x' is not a valid integer value");
    EXPECT_EQ(log, (Lines{"Disconnecting.", "Disconnected."}));
}

TEST(FtpPortFromStored, ReadsWholeNumbersLikeTheIntegerConversion) {
    // Leading blanks, a sign and leading zeros are accepted, and -5 is returned unchecked, since
    // the range is checked elsewhere. 2147483648 overflows int and throws, and so do a lone sign
    // and hex.
    const std::vector<std::pair<std::string, int>> cases = {
        {"21", 21}, {" 2121", 2121}, {"+21", 21}, {"-5", -5}, {"0021", 21}, {"2147483647", 2147483647},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(portFromStored(text), value) << text;
    EXPECT_THROW(portFromStored(std::string("2147483648")), FtpError);
    EXPECT_THROW(portFromStored(std::string("-")), FtpError);
    EXPECT_THROW(portFromStored(std::string("0x15")), FtpError);
}

TEST_F(FtpUploadTest, LineBreaksCannotSmuggleInCommands) {
    const std::string victim = uniqueName("victim", ".zip");
    writeFile(root / "in" / victim, "keep me");
    const std::string name = localFile(uniqueName("smuggle", ".zip"), "PK");

    // A CR LF in the folder, in the file name or in the user name must each fail the upload, and
    // the victim file stays on the server.
    settings.changedir = "/in\r\nDELE " + victim;
    EXPECT_FALSE(errorOf(settings, name).empty());
    settings.changedir = "/in";
    EXPECT_FALSE(errorOf(settings, name + "\r\nDELE " + victim).empty());
    settings.username += "\r\nDELE /in/" + victim;
    EXPECT_FALSE(errorOf(settings, name).empty());

    EXPECT_EQ(readFile(root / "in" / victim), "keep me");
    EXPECT_FALSE(fs::exists(root / "in" / name));
}

TEST_F(FtpUploadTest, LoginTestConnectsWithoutChangingDirectory) {
    settings.changedir = "/no/such/folder";  // not used by the login test
    // The bad changedir is never used, because connectAndLogin stops after login.
    uploader.connectAndLogin(settings);
    EXPECT_TRUE(uploader.IdFTP.connected());
    uploader.disconnect();
    EXPECT_FALSE(uploader.IdFTP.connected());
    EXPECT_EQ(log, (Lines{"Connecting to 127.0.0.1.", "Connected.", "Connection established", "Disconnecting.",
                          "Disconnected."}));

    log.clear();
    settings.password += "x";
    EXPECT_THROW(uploader.connectAndLogin(settings), FtpError);
    EXPECT_FALSE(uploader.IdFTP.connected());
    uploader.disconnect();
    // A single Disconnecting/Disconnected pair after both the failed login and the extra
    // disconnect() call: the connection is closed and logged only once.
    EXPECT_EQ(log, (Lines{"Connecting to 127.0.0.1.", "Connected.", "Disconnecting.", "Disconnected."}));
}

}  // namespace
}  // namespace norva
