// SFTP upload and SSH login against the real sshd and the asyncssh servers of the sftp fixture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/transfer/ssh/SftpUploader.h"

namespace norva {
namespace {

namespace fs = std::filesystem;
using test::fixtureValue;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Integration tests that drive SftpUploader against fixture servers whose host, port, credentials
// and folders come from fixtureValue("sftp", ...), and read the delivered files straight from the
// server roots on the local filesystem. The fixture class wires every uploader callback so that
// log lines, connects, disconnects, confirmed blocks and error messages land in lines_ in the
// order they happen. Most tests then compare lines_ against an exact expected sequence. Each
// server path a test may create is registered through remote(), so TearDown deletes it. OddServer
// reuses the same fixture but stores the odd host key, for the purpose-built servers picked by
// port key.
std::string randomBytes(std::size_t n, unsigned seed) {
    // A fixed seed makes every run produce the same bytes, so a failed comparison can be repeated
    // exactly.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    // Converting to char keeps the low eight bits of each draw, so any byte value, NUL included,
    // can occur.
    for (auto& c : s) c = char(gen());
    return s;
}

// A ZIP-like binary: local-header signature, NUL bytes, every byte value.
std::string zipLike(std::size_t n) {
    // The explicit length 10 is needed because the literal holds NUL bytes, which would otherwise
    // end the header early. n must be at least 10; a smaller n makes n - 10 wrap around as an
    // unsigned value.
    std::string s = std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + randomBytes(n - 10, 7);
    return s;
}

std::map<std::string, std::string> folderSnapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    // Reads one level only, mapping file name to content; a std::map compares equal regardless of
    // iteration order, which lets a before/after snapshot prove the folder was not changed.
    for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = readFile(e.path());
    return files;
}

class SftpUpload : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixture values are read fresh for every test, so a test may overwrite host_ or the key
        // file without affecting the next test.
        host_ = fixtureValue("sftp", "HOST");
        port_ = fixtureValue("sftp", "PORT");
        user_ = fixtureValue("sftp", "USER");
        password_ = fixtureValue("sftp", "PASSWORD");
        root_ = fixtureValue("sftp", "ROOT");
        hostKey_ = fixtureValue("sftp", "HOSTKEY_LINE");
        oddKey_ = fixtureValue("sftp", "ODD_HOSTKEY_LINE");
        // The trusted key file is named after the host exactly as configured, so a connection that
        // names the same server differently, such as localhost for an address, finds no key.
        writeFile(keys_ / (host_ + ".key"), hostKey_ + "\n");
        up_.ScFileStorage1.setFolder(keys_.path());
        up_.log = [this](const std::string& s) { lines_.push_back(s); };
        up_.ScSSHClient.afterConnect = [this] { lines_.push_back("SSH Connected"); };
        up_.ScSSHClient.afterDisconnect = [this] { lines_.push_back("SSH Disconnected"); };
        // Refuses every key it is asked about; the tests expect it to be called once when the
        // stored key does not confirm the server and never when it does, so keyValidations_ shows
        // whether the fallback ran.
        up_.ScSSHClient.serverKeyValidate = [this](const std::string&, const std::string&) {
            ++keyValidations_;
            return false;
        };
        // The tests expect one such line per confirmed 32768-byte block plus one for the close.
        up_.ScSFTPClient.onSuccess = [this](const std::string&) { lines_.push_back("File uploaded"); };
        // Only the server message is logged here; the status code is checked on the thrown
        // SftpError instead.
        up_.ScSFTPClient.onError = [this](const std::string& message, uint32_t) { lines_.push_back(message); };
        // Names unique to this test, so test cases may run side by side.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id separates two runs of the same test in different processes, which would
        // otherwise write the same server file names.
        tag_ = std::string(info->name()) + "-" + std::to_string(::getpid());
    }

    void TearDown() override {
        // fs::remove returns false for a path that is already gone, so a path registered twice, or
        // never created, is no error.
        for (const auto& p : remoteFiles_) fs::remove(p);
    }

    SftpSettings settings(const std::string& changedir) const {
        // Field order is local folder, host, port, user, password, changedir; tests change single
        // fields on the returned copy.
        return SftpSettings{local_.slash(), host_, port_, user_, password_, changedir};
    }
    // Ends with a slash because the uploader appends the bare file name directly to changedir,
    // with no separator of its own.
    std::string inDir() const { return root_ + "/in/"; }
    // Remembers a server file for clean-up.
    fs::path remote(const std::string& path) {
        remoteFiles_.push_back(path);
        return path;
    }
    std::string name(const std::string& base) const { return tag_ + "-" + base; }
    // Counts exact matches only; a line that merely contains the text is not counted.
    long count(const std::string& line) const { return std::count(lines_.begin(), lines_.end(), line); }
    bool logged(const std::string& line) const { return count(line) > 0; }

    TempDir local_{"norva-sftp-local"};
    TempDir keys_{"norva-sftp-keys"};
    SftpUploader up_;
    std::vector<std::string> lines_;
    int keyValidations_ = 0;
    std::string host_, port_, user_, password_, root_, hostKey_, oddKey_, tag_;
    std::vector<fs::path> remoteFiles_;
};

TEST_F(SftpUpload, FilesArriveByteForByteWithOneLinePerConfirmedBlockAndTheClose) {
    struct Case {
        const char* base;
        std::string bytes;
        long uploadedLines;
    };
    // A nonzero uploadedLines pins the expected count by hand; 0 lets the formula below compute
    // it.
    const Case cases[] = {
        {"empty.txt", "", 1},
        {"small.txt", "a;b\r\nc;d\r\n", 2},
        {"exact.bin", randomBytes(65536, 1), 3},
        {"hundredk.zip", zipLike(100000), 5},
        {"block-plus-one.bin", randomBytes(32769, 2), 3},
        {"large.zip", zipLike(5 * 1024 * 1024 + 123), 162},
        {"crlf.txt",
         [] {
             std::string s;
             // Bytes 0xE9 and CRLF endings must arrive unchanged, which rules out any text-mode or
             // character-set conversion on the way.
             for (int i = 0; i < 5000; ++i) s += "row " + std::to_string(i) + ";\xe9t\xe9\r\n";
             return s;
         }(),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        lines_.clear();
        const std::string file = name(c.base);
        writeFile(local_ / file, c.bytes);
        up_.UploadSFTPFile(file, settings(inDir()));
        // The fixture server's root is a local folder, so readFile reads the delivered file
        // directly.
        EXPECT_EQ(readFile(remote(inDir() + file)), c.bytes);
        // One line per started 32768-byte block plus one for the close: 100000 bytes give 4 blocks
        // + 1 = 5; 5242880 + 123 bytes give 161 + 1 = 162; an empty file gives 0 + 1 = 1.
        const long expected = c.uploadedLines ? c.uploadedLines : long((c.bytes.size() + 32767) / 32768 + 1);
        EXPECT_EQ(count("File uploaded"), expected);
        // Logged once, after the close has been confirmed.
        EXPECT_TRUE(logged("sFTP uploaded.."));
    }
}

TEST_F(SftpUpload, LogsEveryStepInOrder) {
    const std::string file = name("A1.zip");
    writeFile(local_ / file, zipLike(100000));
    const std::string passed = local_.slash() + file;
    up_.UploadSFTPFile(passed, settings(inDir()));
    remote(inDir() + file);
    // 100000 bytes make four block lines and one close line; the arrow line shows the argument as
    // passed on the left and changedir plus the bare name on the right.
    const std::vector<std::string> expected = {"SSH Connected",   "Initialize sFTP", passed + " -> " + inDir() + file,
                                               "File uploaded",   "File uploaded",   "File uploaded",
                                               "File uploaded",   "File uploaded",   "sFTP uploaded..",
                                               "SSH Disconnected"};
    EXPECT_EQ(lines_, expected);
    // Zero because the stored key confirms the server, so the validation fallback never runs.
    EXPECT_EQ(keyValidations_, 0);
}

TEST_F(SftpUpload, OnlyTheFileNamePartOfTheArgumentCounts) {
    const std::string file = name("A1.zip");
    writeFile(local_ / file, "zip bytes");
    // The last form uses backslash separators, which are stripped as well; in every form the file
    // is still read from the local folder.
    for (const std::string& passed : {file, local_.slash() + file, "C:\\Export\\" + file}) {
        SCOPED_TRACE(passed);
        lines_.clear();
        // Removing the server copy first makes each iteration prove its own delivery rather than
        // the previous one.
        fs::remove(inDir() + file);
        up_.UploadSFTPFile(passed, settings(inDir()));
        EXPECT_EQ(readFile(remote(inDir() + file)), "zip bytes");
        EXPECT_TRUE(logged(passed + " -> " + inDir() + file));
    }
}

TEST_F(SftpUpload, AFileInASubfolderIsNotTakenForAnOlderOneOfItsName) {
    const std::string file = name("R1.pdf");
    writeFile(local_ / file, "yesterday");
    fs::create_directory(local_ / "sub");
    writeFile(local_ / "sub" / file, "today");
    // The content "today" can only come from the subfolder, which shows that the uploader opens
    // the file at the path passed, not the local folder plus the bare name.
    const std::string passed = local_.slash() + "sub/" + file;
    up_.UploadSFTPFile(passed, settings(inDir()));
    // The file at the path passed, under its bare name.
    EXPECT_EQ(readFile(remote(inDir() + file)), "today");
    EXPECT_TRUE(logged(passed + " -> " + inDir() + file));
}

TEST_F(SftpUpload, AColonIsAnOrdinaryCharacterOfTheName) {
    const std::string file = name("orders 10:30.txt");
    writeFile(local_ / file, "a;b\r\n");
    // A file named by the part after the colon must not be taken instead.
    writeFile(local_ / "30.txt", "other");
    // Registered for clean-up in case a wrong upload creates it.
    remote(inDir() + "30.txt");
    for (const std::string& passed : {file, local_.slash() + file}) {
        SCOPED_TRACE(passed);
        fs::remove(inDir() + file);
        up_.UploadSFTPFile(passed, settings(inDir()));
        EXPECT_EQ(readFile(remote(inDir() + file)), "a;b\r\n");
        // Proves the name was not split at the colon.
        EXPECT_FALSE(fs::exists(inDir() + "30.txt"));
    }
}

TEST_F(SftpUpload, TheRemotePathIsTheChangeDirFollowedDirectlyByTheName) {
    const std::string file = name("B2.zip");
    writeFile(local_ / file, "payload");
    struct Case {
        std::string changedir;
        std::string arrivesAt;
    };
    const Case cases[] = {
        {root_ + "/in/", root_ + "/in/" + file},
        {root_ + "/in", root_ + "/in" + file},  // beside the folder, under the joined name
        {"", root_ + "/" + file},               // the login folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changedir);
        up_.UploadSFTPFile(file, settings(c.changedir));
        EXPECT_EQ(readFile(remote(c.arrivesAt)), "payload");
    }
    // Rules out the folder being joined twice.
    EXPECT_FALSE(fs::exists(root_ + "/in/in" + file));
}

TEST_F(SftpUpload, ReplacesAnExistingRemoteFile) {
    const std::string file = name("C3.txt");
    writeFile(local_ / file, "new");
    up_.UploadSFTPFile(file, settings(inDir()));  // the server account owns the file
    // The second, larger upload followed by a shorter third one checks that the server file is
    // truncated on open, not merely overwritten at the start.
    writeFile(local_ / file, std::string(100000, 'x'));
    up_.UploadSFTPFile(file, settings(inDir()));
    writeFile(local_ / file, "short again");
    up_.UploadSFTPFile(file, settings(inDir()));
    EXPECT_EQ(readFile(remote(inDir() + file)), "short again");
}

TEST_F(SftpUpload, RefusesAHostKeyTheStorageDoesNotConfirm) {
    struct Case {
        const char* what;
        std::string keyFile;  // empty: no file
        std::string keyLine;
        std::string host;
    };
    const Case cases[] = {
        {"no key stored", "", "", host_},
        {"changed key", host_ + ".key", oddKey_, host_},
        {"key stored under the address, host given by name", host_ + ".key", hostKey_, "localhost"},
        {"empty host is localhost", host_ + ".key", hostKey_, "  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines_.clear();
        keyValidations_ = 0;
        // Each case starts from an empty key folder, so an earlier case's key cannot confirm the
        // host.
        for (const auto& e : fs::directory_iterator(keys_.path())) fs::remove(e.path());
        if (!c.keyFile.empty()) writeFile(keys_ / c.keyFile, c.keyLine + "\n");
        // The snapshot proves a refused key is never written into storage.
        const auto before = folderSnapshot(keys_.path());
        auto s = settings(inDir());
        s.host = c.host;
        const std::string file = name("D4.zip");
        writeFile(local_ / file, "x");
        try {
            up_.UploadSFTPFile(file, s);
            ADD_FAILURE() << "upload succeeded";
        } catch (const SshError& e) {
            // The error names the host after trimming and the empty-to-localhost step, not the raw
            // setting.
            const std::string expectedHost = c.host == "  " ? "localhost" : c.host;
            EXPECT_NE(std::string(e.what()).find("host key of " + expectedHost), std::string::npos) << e.what();
        }
        // The fallback runs exactly once per refused attempt, and its refusal ends the attempt.
        EXPECT_EQ(keyValidations_, 1);
        // The refusal happens before afterConnect, so neither the connect nor the sFTP start is
        // logged.
        EXPECT_FALSE(logged("SSH Connected"));
        EXPECT_FALSE(logged("Initialize sFTP"));
        EXPECT_EQ(folderSnapshot(keys_.path()), before);
        EXPECT_FALSE(fs::exists(inDir() + file));
        // A failed connection attempt leaves nothing open.
        EXPECT_FALSE(up_.ScSSHClient.pollConnected());
    }
}

TEST_F(SftpUpload, AStoredKeyLineWithACommentOrInSshKeyscanFormIsTrusted) {
    std::string scanned, scannedAll;
    // -t ed25519 limits the scan to one key type; stderr is discarded so only key lines are
    // captured.
    ASSERT_EQ(test::runCommand("ssh-keyscan -p " + port_ + " -t ed25519 " + host_ + " 2>/dev/null", &scanned), 0);
    ASSERT_EQ(test::runCommand("ssh-keyscan -p " + port_ + " " + host_ + " 2>/dev/null", &scannedAll), 0);
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        // A comment after the key, as ssh-keygen's .pub files carry, does not matter.
        {"key line with a comment", hostKey_ + " root@server\n"},
        // "[host]:port type key", as ssh-keyscan prints it, stored as it came.
        {"ssh-keyscan line", scanned},
        {"ssh-keyscan of every key type", scannedAll},
        {"host column then key", host_ + " " + hostKey_ + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines_.clear();
        keyValidations_ = 0;
        writeFile(keys_ / (host_ + ".key"), c.file);
        // connect and disconnect alone perform the login test without touching sFTP.
        up_.connect(settings(""));
        up_.disconnect();
        EXPECT_EQ(lines_, (std::vector<std::string>{"SSH Connected", "SSH Disconnected"}));
        EXPECT_EQ(keyValidations_, 0);
    }
    // Confirms the scanned line really carries the fixture's ed25519 key, so the ssh-keyscan case
    // tests a matching key.
    EXPECT_NE(scanned.find(hostKey_), std::string::npos) << scanned;
}

TEST_F(SftpUpload, TheServerPresentsTheKeyTypeThatIsStored) {
    // sshd holds an ed25519 and an RSA key; ssh-keyscan may have stored either.
    TempDir gen("norva-sftp-ecdsa");
    // A freshly made ECDSA key is one the server cannot present.
    ASSERT_EQ(test::runCommand("ssh-keygen -q -t ecdsa -N '' -C '' -f " + (gen / "k").string()), 0);
    std::string ecdsa = readFile(gen / "k.pub");
    // Trailing blanks and the newline are cut so the line matches the form written by the other
    // cases.
    ecdsa = ecdsa.substr(0, ecdsa.find_last_not_of(" \n") + 1);
    struct Case {
        const char* what;
        std::string keyLine;
        bool trusted;
    };
    const Case cases[] = {
        {"ed25519", hostKey_, true},
        {"rsa", fixtureValue("sftp", "HOSTKEY_RSA_LINE"), true},
        {"ecdsa, a type the server lacks", ecdsa, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines_.clear();
        keyValidations_ = 0;
        writeFile(keys_ / (host_ + ".key"), c.keyLine + "\n");
        if (c.trusted) {
            up_.connect(settings(""));
            up_.disconnect();
            EXPECT_EQ(lines_, (std::vector<std::string>{"SSH Connected", "SSH Disconnected"}));
            EXPECT_EQ(keyValidations_, 0);
        } else {
            // Nothing is logged and the fallback runs once, as for any key the server does not
            // present.
            EXPECT_THROW(up_.connect(settings("")), SshError);
            EXPECT_TRUE(lines_.empty());
            EXPECT_EQ(keyValidations_, 1);
        }
    }
}

TEST_F(SftpUpload, RefusedLoginsNeverShowThePassword) {
    struct Case {
        const char* what;
        std::string user, password;
        const char* error;
    };
    const Case cases[] = {
        {"wrong password", user_, "wrong-" + password_, "authentication failed"},
        {"unknown user", "nobody-here", password_, "authentication failed"},
        {"empty user", "", password_, "user name is empty"},
        {"blank user", " \t", password_, "user name is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines_.clear();
        keyValidations_ = 0;
        auto s = settings(inDir());
        s.user = c.user;
        s.password = c.password;
        try {
            // The local file does not exist; the login fails before it would be opened.
            up_.UploadSFTPFile("E5.zip", s);
            ADD_FAILURE() << "upload succeeded";
        } catch (const SshError& e) {
            std::string text = e.what();
            // Lowercasing makes the match case-insensitive.
            std::transform(text.begin(), text.end(), text.begin(), ::tolower);
            EXPECT_NE(text.find(c.error), std::string::npos) << e.what();
            // The wrong-password case uses "wrong-" followed by the real password, so this also
            // catches a message that echoes the password tried.
            EXPECT_EQ(text.find(password_), std::string::npos);
        }
        EXPECT_TRUE(lines_.empty());
        EXPECT_FALSE(up_.ScSSHClient.pollConnected());
    }
}

TEST_F(SftpUpload, EmptyUserIsRefusedBeforeAnyConnection) {
    auto s = settings(inDir());
    s.user = "";
    // Because nothing listens on this port, the exact message below proves the check ran before
    // any connection attempt.
    s.port = "1";  // nothing listens there: a connection attempt would fail differently
    EXPECT_THROW(
        {
            try {
                // The inner catch checks the text and rethrows, so EXPECT_THROW still sees the
                // SshError.
                up_.UploadSFTPFile("F6.zip", s);
            } catch (const SshError& e) {
                EXPECT_STREQ(e.what(), "SSH user name is empty");
                throw;
            }
        },
        SshError);
    EXPECT_EQ(keyValidations_, 0);
}

TEST_F(SftpUpload, PasswordAndUserAndHostAreTrimmed) {
    const std::string file = name("G7.zip");
    writeFile(local_ / file, "trimmed");
    auto s = settings(inDir());
    s.password = password_ + " ";
    s.user = " " + user_ + "\t";
    // Surrounding blanks, tabs and line breaks are cut from host, user and password before use.
    s.host = "\r\n" + host_ + " ";
    up_.UploadSFTPFile(file, s);
    EXPECT_EQ(readFile(remote(inDir() + file)), "trimmed");
}

TEST_F(SftpUpload, PortValueIsConvertedBeforeAnyConnection) {
    struct Case {
        std::optional<std::string> port;
        const char* error;
    };
    const Case cases[] = {
        {std::nullopt, "Could not convert variant of type (Null) into type (Integer)"},
        {"", "'' is not a valid integer value"},
        {"22a", "'22a' is not a valid integer value"},
        {"-1", "Invalid SSH port -1"},
        {"65536", "Invalid SSH port 65536"},
    };
    for (const auto& c : cases) {
        lines_.clear();
        auto s = settings(inDir());
        s.port = c.port;
        try {
            up_.UploadSFTPFile("H8.zip", s);
            ADD_FAILURE() << "upload succeeded";
        } catch (const std::runtime_error& e) {
            // Messages are compared in full, and nothing is logged, so each check happens before
            // any connection.
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_TRUE(lines_.empty());
        EXPECT_EQ(keyValidations_, 0);
    }
}

TEST_F(SftpUpload, ServerErrorStatusIsLoggedAndRaisedAndTheNextUploadClosesTheConnection) {
    struct Case {
        std::string what;
        std::string changedir;
        uint32_t code;
        const char* message;
        int confirmedBlocks;     // blocks written before the failure
        std::string serverFile;  // where the server keeps what it took, if anything
        // Cases on special servers name their own port key; the default uses the real sshd.
        std::string portKey = "PORT";
    };
    const std::string fullRoot = fixtureValue("sftp", "FULL_ROOT");
    const std::string closeFailRoot = fixtureValue("sftp", "CLOSEFAIL_ROOT");
    const Case cases[] = {
        {"missing folder", root_ + "/missing/", 2, "No such file", 0, ""},
        {"no write permission", root_ + "/readonly/", 3, "Permission denied", 0, ""},
        // The second block's WRITE is answered with SSH_FX_FAILURE.
        {"server disk full", "/in/", 4, "No space left on device", 1, fullRoot + "/in/", "FULL_PORT"},
        // Every block arrives, but the CLOSE is answered with SSH_FX_FAILURE.
        {"server fails the close", "/in/", 4, "Disk quota exceeded", 3, closeFailRoot + "/in/", "CLOSEFAIL_PORT"},
    };
    const std::string file = name("I9.zip");
    const std::string bytes = randomBytes(70000, 3);
    writeFile(local_ / file, bytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the real sshd presents the fixture's main key; the special servers present the odd
        // key.
        writeFile(keys_ / (host_ + ".key"), (c.portKey == "PORT" ? hostKey_ : oddKey_) + "\n");
        auto s = settings(c.changedir);
        s.port = fixtureValue("sftp", c.portKey);
        lines_.clear();
        try {
            up_.UploadSFTPFile(file, s);
            ADD_FAILURE() << "upload succeeded";
        } catch (const SftpError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.serverMessage(), c.message);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos);
        }
        std::vector<std::string> expected = {"SSH Connected", "Initialize sFTP", file + " -> " + c.changedir + file};
        // Inserts confirmedBlocks copies of the block line, followed by the server message from
        // onError.
        expected.insert(expected.end(), c.confirmedBlocks, "File uploaded");
        expected.push_back(c.message);
        EXPECT_EQ(lines_, expected);
        EXPECT_FALSE(fs::exists(c.changedir + file));
        if (!c.serverFile.empty()) {
            // The server keeps 32768 bytes per confirmed block: 32768 for the disk-full case; 3 *
            // 32768 = 98304 exceeds 70000, so substr returns the whole file for the failed close.
            EXPECT_EQ(readFile(remote(c.serverFile + file)), bytes.substr(0, 32768 * c.confirmedBlocks));
        }
        // A status failure does not close the SSH connection.
        EXPECT_TRUE(up_.ScSSHClient.pollConnected());  // left open by the failure

        writeFile(keys_ / (host_ + ".key"), hostKey_ + "\n");
        lines_.clear();
        // The next upload first closes the connection left open, so it logs a disconnect before
        // its own connect and another at the end, two in all.
        up_.UploadSFTPFile(file, settings(inDir()));
        remote(inDir() + file);
        ASSERT_GE(lines_.size(), 2u);
        EXPECT_EQ(lines_[0], "SSH Disconnected");
        EXPECT_EQ(lines_[1], "SSH Connected");
        EXPECT_EQ(lines_.back(), "SSH Disconnected");
        EXPECT_EQ(count("SSH Disconnected"), 2);
    }
}

TEST_F(SftpUpload, MissingLocalFileFailsAfterTheChannelStarted) {
    const std::string file = name("missing.zip");
    try {
        up_.UploadSFTPFile(file, settings(inDir()));
        ADD_FAILURE() << "upload succeeded";
    } catch (const std::runtime_error& e) {
        // The local file is opened only after the sFTP channel has started, so the connect, init
        // and arrow lines are logged before this error.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + local_.slash() + file + "\". No such file or directory");
    }
    const std::vector<std::string> expected = {"SSH Connected", "Initialize sFTP", file + " -> " + inDir() + file};
    EXPECT_EQ(lines_, expected);
    // No server file is created when the local file cannot be opened.
    EXPECT_FALSE(fs::exists(inDir() + file));
}

// A folder or pipe in place of the local file fails like a missing file: before the
// remote file is opened, so a file of that name on the server keeps its bytes.
TEST_F(SftpUpload, ALocalFileThatIsNoRegularFileFailsBeforeTheServerFileIsTouched) {
    struct Case {
        const char* base;
        void (*make)(const fs::path&);
        const char* reason;
    } cases[] = {
        {"folder.zip", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
        {"pipe.zip", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "Not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const std::string file = name(c.base);
        c.make(local_ / file);
        // A server file placed beforehand shows whether the remote file was opened, which would
        // truncate it.
        writeFile(remote(inDir() + file), "earlier delivery");
        lines_.clear();
        try {
            up_.UploadSFTPFile(file, settings(inDir()));
            ADD_FAILURE() << "upload succeeded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + local_.slash() + file + "\". " + c.reason);
        }
        // No block is confirmed, because the local file is refused before any data moves.
        EXPECT_EQ(count("File uploaded"), 0);
        EXPECT_EQ(readFile(inDir() + file), "earlier delivery");
    }
}

TEST_F(SftpUpload, LoginTestConnectsAndAuthenticatesOnly) {
    // A folder that does not exist is harmless here, since connect only logs in and never changes
    // folder.
    auto s = settings("/no/such/folder/");
    s.password = " " + password_ + " ";
    up_.connect(s);
    EXPECT_TRUE(up_.ScSSHClient.pollConnected());
    up_.disconnect();
    EXPECT_FALSE(up_.ScSSHClient.pollConnected());
    const std::vector<std::string> expected = {"SSH Connected", "SSH Disconnected"};
    EXPECT_EQ(lines_, expected);

    lines_.clear();
    s.password = "wrong";
    EXPECT_THROW(up_.connect(s), SshError);
    // A refused login logs nothing, not even a connect.
    EXPECT_TRUE(lines_.empty());
}

class OddServer : public SftpUpload {
protected:
    SftpSettings odd(const std::string& portKey) {
        // The special servers present the odd key, so it replaces the stored main key.
        writeFile(keys_ / (host_ + ".key"), oddKey_ + "\n");
        auto s = settings("/in/");
        s.port = fixtureValue("sftp", portKey);
        return s;
    }
};

TEST_F(OddServer, ServerWithoutSftpSubsystemFailsAtInitialization) {
    const auto s = odd("NOSFTP_PORT");
    const std::string file = name("J1.zip");
    writeFile(local_ / file, "x");
    EXPECT_THROW(up_.UploadSFTPFile(file, s), SshError);
    // The SSH login succeeds and the sFTP start fails; no disconnect is logged, so the connection
    // stays open.
    const std::vector<std::string> expected = {"SSH Connected", "Initialize sFTP"};
    EXPECT_EQ(lines_, expected);

    // The login test only needs the SSH login: it succeeds there.
    lines_.clear();
    up_.connect(s);
    up_.disconnect();
    // connect first closes the connection left open by the failed upload, then logs in anew.
    EXPECT_EQ(lines_, (std::vector<std::string>{"SSH Disconnected", "SSH Connected", "SSH Disconnected"}));
}

TEST_F(OddServer, ConnectionDroppedMidUploadFailsAndIsReportedOnce) {
    const auto s = odd("DROP_PORT");
    const std::string file = name("K2.zip");
    writeFile(local_ / file, randomBytes(300000, 4));
    try {
        up_.UploadSFTPFile(file, s);
        ADD_FAILURE() << "upload succeeded";
    } catch (const SshError& e) {
        EXPECT_NE(std::string(e.what()).find("Connection closed by the server"), std::string::npos) << e.what();
    }
    const std::vector<std::string> expected = {"SSH Connected", "Initialize sFTP", file + " -> /in/" + file,
                                               "SSH Disconnected"};
    // The drop is reported once as a disconnect, and the connection is marked closed.
    EXPECT_EQ(lines_, expected);
    EXPECT_FALSE(up_.ScSSHClient.pollConnected());

    // Already reported: the next upload does not report it again.
    lines_.clear();
    writeFile(keys_ / (host_ + ".key"), hostKey_ + "\n");
    const std::string ok = name("K3.zip");
    writeFile(local_ / ok, "fine");
    up_.UploadSFTPFile(ok, settings(inDir()));
    remote(inDir() + ok);
    EXPECT_EQ(lines_.front(), "SSH Connected");
    // The only disconnect is the one at the end of this upload; the dropped connection is not
    // reported again.
    EXPECT_EQ(count("SSH Disconnected"), 1);
}

// A server that confirms every block but keeps only part of the file: the size it
// reports afterwards fails the upload, and the log says why.
TEST_F(OddServer, ServerThatKeepsOnlyPartOfTheFileFailsTheUpload) {
    const auto s = odd("SHORT_PORT");
    const std::string file = name("L1.zip");
    const std::string bytes = randomBytes(13092, 5);
    writeFile(local_ / file, bytes);
    // 13092 bytes fit in one block, so the log shows one block line and the close line before this
    // size check fails.
    const std::string why = "The server keeps 1000 of the 13092 bytes sent for \"/in/" + file + "\".";
    try {
        up_.UploadSFTPFile(file, s);
        ADD_FAILURE() << "upload succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), why);
    }
    const std::vector<std::string> expected = {"SSH Connected", "Initialize sFTP", file + " -> /in/" + file,
                                               "File uploaded", "File uploaded",   why};
    EXPECT_EQ(lines_, expected);
    EXPECT_EQ(readFile(remote(fixtureValue("sftp", "SHORT_ROOT") + "/in/" + file)), bytes.substr(0, 1000));
    // A size mismatch does not close the connection.
    EXPECT_TRUE(up_.ScSSHClient.pollConnected());  // left open by the failure
}

// A server that takes each file away as soon as it is closed cannot tell its size
// any more: its confirmation of the close stands.
TEST_F(OddServer, FileTakenAwayRightAfterTheCloseCountsAsDelivered) {
    const auto s = odd("TAKEAWAY_PORT");
    const std::string file = name("M1.zip");
    const std::string bytes = randomBytes(13092, 6);
    writeFile(local_ / file, bytes);
    up_.UploadSFTPFile(file, s);
    // One block line and the close line, then success; the size check does not fail a file the
    // server has already moved.
    const std::vector<std::string> expected = {"SSH Connected",   "Initialize sFTP", file + " -> /in/" + file,
                                               "File uploaded",   "File uploaded",   "sFTP uploaded..",
                                               "SSH Disconnected"};
    EXPECT_EQ(lines_, expected);
    EXPECT_EQ(readFile(remote(fixtureValue("sftp", "TAKEN_DIR") + "/" + file)), bytes);
}

}  // namespace
}  // namespace norva

namespace norva {
namespace {

TEST_F(OddServer, ConnectionClosedByTheServerWhileIdleIsReportedOnTheCallingThread) {
    const auto s = odd("CLOSE_PORT");
    up_.connect(s);
    EXPECT_EQ(lines_, std::vector<std::string>{"SSH Connected"});
    // Gives the server time to close the idle connection.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Detection happens in this call, so the disconnect is reported on the thread that calls
    // checkConnection.
    up_.checkConnection();
    EXPECT_EQ(lines_, (std::vector<std::string>{"SSH Connected", "SSH Disconnected"}));
    EXPECT_FALSE(up_.ScSSHClient.pollConnected());
    // The connection is already closed, so no second disconnect is logged.
    up_.disconnect();  // nothing left to close: not reported twice
    EXPECT_EQ(count("SSH Disconnected"), 1);
}

}  // namespace
}  // namespace norva
