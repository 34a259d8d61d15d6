// The runner's packing and upload routines with the transfer settings of the current
// parameter row, against the real FTP and SSH servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ParameterDb.h"
#include "RecordingView.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "app/ExportRunner.h"
#include "app/RunnerParts.h"
#include "platform/crypto/SecretProtection.h"

namespace norva {
namespace {

using test::fixtureValue;

// Each test gets three fresh temporary folders: one for the key file, one standing for the
// executable folder that holds parameter.db, and one for extracted files. The runner reads its
// transfer settings from that database through parts.
class TransferRoutines : public ::testing::Test {
protected:
    void SetUp() override {
        // The key file is set before any protectSecret call in a test, so every secret a test
        // protects is bound to this file; the database is then created empty in the executable
        // folder.
        crypto::setSecretKeyFileForTesting((keys.path() / "secret.key").string());
        test::createParameterDb(exe / "parameter.db");
    }
    // An empty path undoes the test key file, so the next test does not protect or read secrets
    // with it.
    void TearDown() override { crypto::setSecretKeyFileForTesting({}); }

    // One settings row, then the runner's parameter table opened on it.
    void useSettings(const test::SqlRow& row) {
        // ExtractPath goes first in every row, so the runner always looks in the temporary extract
        // folder; the test's own columns follow it.
        test::SqlRow full{{"ExtractPath", extract.slash()}};
        full.insert(full.end(), row.begin(), row.end());
        test::addSettings(exe / "parameter.db", full);
        // The database path must be set before open, because open reads the row that was just
        // added.
        parts.Lite.database = (exe / "parameter.db").string();
        parts.TParameter.open();
    }
    // Compares whole log lines only; a line that merely contains the text does not count.
    bool logged(const std::string& line) const {
        return std::find(view.log.begin(), view.log.end(), line) != view.log.end();
    }
    std::string wholeLog() const {
        // The log joined into one string, so a secret can be searched for anywhere in it.
        std::string all;
        for (const auto& l : view.log) all += l + "\n";
        return all;
    }

    // Members are built in declaration order: the folders, view and dialogs come before runner,
    // which takes view, dialogs and exe, and runner comes before parts, which takes runner.
    test::TempDir keys{"norva-keys"}, exe{"norva-exe"}, extract{"norva-extract"};
    test::RecordingView view;
    test::ScriptedDialogs dialogs;
    ExportRunner runner{view, dialogs, exe.slash()};
    RunnerParts parts{runner};
};

TEST_F(TransferRoutines, FtpUploadTakesThePasswordProtectedOrPlain) {
    const std::string password = fixtureValue("ftp", "PASSWORD");
    struct Case {
        const char* name;
        std::string stored;
    } cases[] = {{"protected.txt", crypto::protectSecret(password)}, {"plain.txt", password}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing the table and emptying it leaves exactly one settings row per case, so the plain
        // case cannot read the protected row.
        parts.TParameter.close();
        test::sqlExec(exe / "parameter.db", "delete from parameter");
        useSettings({{"ftp_enable", "1"},
                     {"ftp_host", fixtureValue("ftp", "HOST")},
                     {"ftp_portno", fixtureValue("ftp", "PORT")},
                     {"ftp_username", fixtureValue("ftp", "USER")},
                     {"ftp_password", c.stored},
                     {"ftp_changedir", "/in/"}});
        // The CRLF bytes are compared exactly on the server side, so the upload must not change
        // line endings.
        test::writeFile(extract / c.name, "a;b\r\n1;2\r\n");
        view.log.clear();

        runner.UploadFile(c.name);

        // The uploaded file is read from the server's folder on disk, under the "in" folder that
        // ftp_changedir names.
        EXPECT_EQ(test::readFile(std::filesystem::path(fixtureValue("ftp", "ROOT")) / "in" / c.name), "a;b\r\n1;2\r\n");
        EXPECT_TRUE(logged("Connection established"));
        EXPECT_TRUE(logged("Transfer complete"));
        EXPECT_EQ(view.log.back(), "Disconnected.");
        // Neither the plain nor the protected case may write the password into any log line.
        EXPECT_EQ(wholeLog().find(password), std::string::npos);
    }
}

TEST_F(TransferRoutines, ProtectedPasswordThatCannotBeReadFailsTheUploadWithoutShowingIt) {
    const std::string stored = crypto::protectSecret("s3cret-value");
    // The secret was protected under the first key file; after the switch it can no longer be read
    // back.
    crypto::setSecretKeyFileForTesting((keys.path() / "another.key").string());
    useSettings({{"ftp_host", fixtureValue("ftp", "HOST")},
                 {"ftp_portno", fixtureValue("ftp", "PORT")},
                 {"ftp_username", fixtureValue("ftp", "USER")},
                 {"ftp_password", stored}});
    test::writeFile(extract / "x.txt", "x");
    try {
        runner.UploadFile("x.txt");
        // Reaching this line means that no exception came from UploadFile.
        FAIL() << "the upload went through";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).find("s3cret-value"), std::string::npos);
    }
    EXPECT_FALSE(logged("Connected."));
}

TEST_F(TransferRoutines, SftpUploadLogsEveryStepThroughTheHandlers) {
    // A stored host key line is put in a file named after the host, and the key storage is pointed
    // at that folder, so the server's key is known.
    test::writeFile(keys / "127.0.0.1.key", fixtureValue("sftp", "HOSTKEY_LINE") + "\n");
    parts.ScSFTP.ScFileStorage1.setFolder(keys.path());
    // The spaces around the host stay in the row, and the upload is still expected to connect and
    // to find 127.0.0.1.key.
    useSettings({{"ftp_enable", "2"},
                 {"ftp_host", " 127.0.0.1 "},
                 {"ftp_portno", fixtureValue("sftp", "PORT")},
                 {"ftp_username", fixtureValue("sftp", "USER")},
                 {"ftp_password", crypto::protectSecret(fixtureValue("sftp", "PASSWORD"))},
                 {"ftp_changedir", "in/"}});
    const std::string data(40000, 'z');
    test::writeFile(extract / "A1.zip", data);
    view.log.clear();

    runner.UploadSFTPFile(extract.slash() + "A1.zip");

    EXPECT_EQ(test::readFile(std::filesystem::path(fixtureValue("sftp", "ROOT")) / "in" / "A1.zip"), data);
    const std::vector<std::string> expected{
        "SSH Connected",   "Initialize sFTP", extract.slash() + "A1.zip -> in/A1.zip",
        "File uploaded",   "File uploaded",   "File uploaded",
        "sFTP uploaded..", "SSH Disconnected"};
    // The log must match exactly and in order, so any extra, missing or reordered handler line
    // fails the test.
    EXPECT_EQ(view.log, expected);
}

TEST_F(TransferRoutines, SftpRefusesAHostWhoseKeyIsNotStored) {
    // No key file is written here, so the server's key is unknown to the storage.
    parts.ScSFTP.ScFileStorage1.setFolder(keys.path());
    useSettings({{"ftp_host", "127.0.0.1"},
                 {"ftp_portno", fixtureValue("sftp", "PORT")},
                 {"ftp_username", fixtureValue("sftp", "USER")},
                 {"ftp_password", fixtureValue("sftp", "PASSWORD")}});
    test::writeFile(extract / "a.txt", "a");
    EXPECT_ANY_THROW(runner.UploadSFTPFile("a.txt"));
    EXPECT_FALSE(logged("SSH Connected"));
    // The refused host's key must not have been saved in the key folder.
    EXPECT_TRUE(std::filesystem::is_empty(keys.path()) || !std::filesystem::exists(keys / "127.0.0.1.key"));
}

TEST_F(TransferRoutines, CreateZipFileLogsItsStepsInTheMemo) {
    test::writeFile(extract / "a.txt", "hello\r\n");
    runner.CreateZipFile(extract.slash() + "a.txt", extract.slash(), "A.zip", true, true);
    // The second call passes a bare name and the same archive with delete set, so it logs the
    // delete and replaces the archive of the first call.
    runner.CreateZipFile("a.txt", extract.slash(), "A.zip", true, true);
    const std::vector<std::string> expected{
        "BaseDirectory : " + extract.slash(), "Zip filename : " + extract.slash() + "A.zip",
        "delete file : " + extract.slash() + "A.zip", "BaseDirectory : " + extract.slash(),
        "Zip filename : " + extract.slash() + "A.zip"};
    // The first log line is left out of the comparison; the first call logs no delete line because
    // no archive existed yet.
    EXPECT_EQ(std::vector<std::string>(view.log.begin() + 1, view.log.end()), expected);
    std::string listing;
    // unzip -Z1 lists only entry names, one per line; a single name shows that the second call
    // replaced the archive rather than appending to it.
    ASSERT_EQ(test::runCommand("unzip -Z1 " + (extract / "A.zip").string(), &listing), 0);
    EXPECT_EQ(listing, "a.txt\n");
}

}  // namespace
}  // namespace norva
