/*
 * Looks up a host's stored key in the file "<host>.key" inside the storage folder and returns its
 * type and base64 parts, or nothing. Lines starting with "#" are skipped, a trailing comment is
 * dropped, and a leading host column, as written by ssh-keyscan, is passed over. Empty, missing,
 * malformed and out-of-folder names all give no key.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "platform/transfer/ssh/HostKeyStorage.h"

namespace norva {
namespace {

using test::TempDir;
using test::writeFile;

TEST(HostKeyStorage, ReadsTheKeyLineOfTheHostsFile) {
    TempDir dir("norva-keys");
    writeFile(dir / "server.example.key", "ssh-ed25519 AAAAC3Nz\n");
    // The "#" line is skipped and the third column of the key line is not part of the key.
    writeFile(dir / "scanned.key", "# from ssh-keyscan\nssh-rsa AAAAB3Nza comment\n");
    HostKeyStorage storage(dir.path());
    const auto key = storage.storedKey("server.example");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->type, "ssh-ed25519");
    EXPECT_EQ(key->base64, "AAAAC3Nz");
    const auto scanned = storage.storedKey("scanned");
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->type, "ssh-rsa");
    EXPECT_EQ(scanned->base64, "AAAAB3Nza");
}

TEST(HostKeyStorage, ReadsSshKeyscanLinesWithTheHostInFront) {
    TempDir dir("norva-keys");
    struct Case {
        const char* file;
        const char* content;
        const char* type;
        const char* base64;
    };
    const Case cases[] = {
        {"name.key", "sftp.example.com ssh-ed25519 AAAAC3Nz\n", "ssh-ed25519", "AAAAC3Nz"},
        {"port.key", "# [10.0.0.5]:2222 SSH-2.0-OpenSSH_9.2\n[10.0.0.5]:2222 ecdsa-sha2-nistp256 AAAAE2Vj\n",
         "ecdsa-sha2-nistp256", "AAAAE2Vj"},
        {"hashed.key", "|1|c2FsdA==|aGFzaA== ssh-rsa AAAAB3Nza\n", "ssh-rsa", "AAAAB3Nza"},
        // Neither column is a key type: taken as written, so the key will not match.
        {"garbage.key", "foo bar baz\n", "foo", "bar"},
    };
    HostKeyStorage storage(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(dir / c.file, c.content);
        // The host is the file name minus its four-character ".key" ending, so "port.key" is
        // looked up as "port".
        const std::string host = std::string(c.file).substr(0, std::string(c.file).size() - 4);
        const auto key = storage.storedKey(host);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->type, c.type);
        EXPECT_EQ(key->base64, c.base64);
    }
    // A host column and a key type with no key data after them is not a key.
    writeFile(dir / "hostonly.key", "sftp.example.com ssh-ed25519\n");
    EXPECT_FALSE(storage.storedKey("hostonly"));
}

TEST(HostKeyStorage, NoKeyForMissingMalformedOrEscapingNames) {
    TempDir dir("norva-keys");
    TempDir outside("norva-outside");
    writeFile(dir / "empty.key", "");
    writeFile(dir / "typeonly.key", "ssh-ed25519\n");
    writeFile(outside / "evil.key", "ssh-ed25519 AAAA\n");
    HostKeyStorage storage(dir.path());
    // ".." and both a relative and an absolute path to a real key file outside the folder must
    // give no key, even though the file can be read.
    for (const std::string& host : std::vector<std::string>{"missing", "empty", "typeonly", "", "..",
                                                            "../" + outside.path().filename().string() + "/evil",
                                                            outside.path().string() + "/evil"}) {
        EXPECT_FALSE(storage.storedKey(host)) << host;
    }
}

TEST(HostKeyStorage, DefaultsToTheWorkingFolder) {
    // With no folder given, the working folder at the time of the call is used.
    EXPECT_EQ(HostKeyStorage().folder(), std::filesystem::current_path());
}

}  // namespace
}  // namespace norva
