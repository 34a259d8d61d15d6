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

TEST(HostKeyStorage, NoKeyForMissingMalformedOrEscapingNames) {
    TempDir dir("norva-keys");
    TempDir outside("norva-outside");
    writeFile(dir / "empty.key", "");
    writeFile(dir / "typeonly.key", "ssh-ed25519\n");
    writeFile(outside / "evil.key", "ssh-ed25519 AAAA\n");
    HostKeyStorage storage(dir.path());
    for (const std::string& host : std::vector<std::string>{"missing", "empty", "typeonly", "", "..", "../" + outside.path().filename().string() + "/evil",
              outside.path().string() + "/evil"}) {
        EXPECT_FALSE(storage.storedKey(host)) << host;
    }
}

TEST(HostKeyStorage, DefaultsToTheWorkingFolder) {
    EXPECT_EQ(HostKeyStorage().folder(), std::filesystem::current_path());
}

}  // namespace
}  // namespace norva
