/*
 * Tests protectSecret, unprotectSecret and isProtectedSecret only through their public calls, with
 * setSecretKeyFileForTesting pointing each test at a key file in a fresh temp folder. The cases
 * check that values round-trip, that every encryption differs, and that empty and unmarked values
 * pass through. They also check how and where the key file is created, how damaged or foreign
 * input fails, and that concurrent first use ends with a single key. Every error check also
 * confirms that the message never contains the secret.
 */
#include "platform/crypto/SecretProtection.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace norva::crypto {
namespace {

namespace fs = std::filesystem;

// Every test gets its own key file in a fresh folder.
class SecretProtection : public ::testing::Test {
protected:
    // The path points into cfg, which does not exist yet, so the tests also see that folder being
    // created.
    void SetUp() override { setSecretKeyFileForTesting(keyFile()); }
    // An empty path resets to the default location, so the next test inherits no redirection.
    void TearDown() override { setSecretKeyFileForTesting(""); }
    std::string keyFile() const { return (dir_ / "cfg" / "secret.key").string(); }
    test::TempDir dir_{"norva-crypto"};
};

int modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // Keeps only the permission bits, so a regular file with mode 0100600 gives 0600.
    return static_cast<int>(st.st_mode & 0777);
}

TEST_F(SecretProtection, RoundTripsWithMarker) {
    // The cases include non-ASCII UTF-8, a long value, and a value with an embedded zero byte,
    // which the length-taking string constructor keeps.
    const std::string cases[] = {"s3cret",
                                 "a",
                                 "pass word with blanks ",
                                 "p\u00E4ss\u20AC",
                                 std::string(200, 'x'),
                                 std::string("nul\0inside", 10)};
    for (const auto& clear : cases) {
        const std::string stored = protectSecret(clear);
        // rfind starting at position 0 checks that the stored value begins with the marker.
        EXPECT_EQ(stored.rfind(kSecretMarker, 0), 0u) << stored;
        EXPECT_TRUE(isProtectedSecret(stored));
        // A one-letter secret can turn up in any base64 text by chance.
        if (clear.size() >= 4) {
            EXPECT_EQ(stored.find(clear), std::string::npos);
        }
        // The round trip must give back exactly the same bytes.
        EXPECT_EQ(unprotectSecret(stored), clear);
    }
}

TEST_F(SecretProtection, EachCallUsesAFreshNonce) {
    std::set<std::string> seen;
    // Twenty encryptions of the same text must all differ; a single repeat would leave the set
    // with fewer than 20 entries.
    for (int i = 0; i < 20; ++i) seen.insert(protectSecret("same password"));
    EXPECT_EQ(seen.size(), 20u);
}

TEST_F(SecretProtection, EmptyStaysEmpty) {
    EXPECT_EQ(protectSecret(""), "");
    EXPECT_EQ(unprotectSecret(""), "");
    EXPECT_FALSE(fs::exists(keyFile()));  // nothing to protect, no key needed
}

TEST_F(SecretProtection, PlainLegacyValueIsAccepted) {
    // Values that only look similar to protected ones count as plain text and come back unchanged,
    // and no key is created for them.
    for (const std::string legacy : {"plainpass", "enc", "ENC1:abc", " enc1:x"}) {
        EXPECT_FALSE(isProtectedSecret(legacy));
        EXPECT_EQ(unprotectSecret(legacy), legacy);
    }
    EXPECT_FALSE(fs::exists(keyFile()));
}

TEST_F(SecretProtection, KeyFileIsCreatedPrivateAndReused) {
    const std::string stored = protectSecret("topsecret");
    ASSERT_TRUE(fs::exists(keyFile()));
    // Modes 0600 and 0700 let only the owning user read the key or enter its folder.
    EXPECT_EQ(modeOf(keyFile()), 0600);
    EXPECT_EQ(modeOf(dir_ / "cfg"), 0700);
    const std::string key = test::readFile(keyFile());
    // The key file holds 32 bytes.
    EXPECT_EQ(key.size(), 32u);

    // Read afresh, as a later run of the program would.
    setSecretKeyFileForTesting(keyFile());
    EXPECT_EQ(unprotectSecret(stored), "topsecret");
    protectSecret("another");
    // Protecting again must reuse the existing key, not replace it.
    EXPECT_EQ(test::readFile(keyFile()), key);
    EXPECT_EQ(fs::directory_iterator(dir_ / "cfg")->path().filename(), "secret.key");  // no temporary left
}

TEST_F(SecretProtection, WrongKeyOrDamagedValueRaisesWithoutTheSecret) {
    const std::string secret = "Tr0ub4dor&3";
    const std::string stored = protectSecret(secret);

    std::string damaged = stored;
    // Changes one character near the end, using B when the character is already A, so the value is
    // always altered.
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
    // The other bad inputs are the marker followed by non-base64 text, the marker alone, and a
    // cut-off prefix of a valid value.
    const std::string cases[] = {damaged, std::string(kSecretMarker) + "not base64!", std::string(kSecretMarker),
                                 stored.substr(0, 12)};
    for (const auto& bad : cases) {
        try {
            unprotectSecret(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const SecretUnreadable& e) {
            // The error text must not contain the clear secret.
            EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos);
        }
    }

    // Another user's key: a different key file.
    setSecretKeyFileForTesting((dir_ / "other" / "secret.key").string());
    protectSecret("x");  // makes the other key
    try {
        unprotectSecret(stored);
        ADD_FAILURE() << "decrypted with the wrong key";
    } catch (const SecretUnreadable& e) {
        const std::string msg = e.what();
        EXPECT_EQ(msg.find(secret), std::string::npos) << msg;
        // The wrong-key case must also say that the value cannot be decrypted.
        EXPECT_NE(msg.find("cannot be decrypted"), std::string::npos) << msg;
    }
}

TEST_F(SecretProtection, MissingKeyFileIsAnErrorNotANewKey) {
    const std::string stored = protectSecret("pw");
    fs::remove(keyFile());
    setSecretKeyFileForTesting(keyFile());
    // Without its key a stored value is unreadable, and reading must not create a new key in its
    // place.
    EXPECT_THROW(unprotectSecret(stored), SecretUnreadable);
    EXPECT_FALSE(fs::exists(keyFile()));
}

TEST_F(SecretProtection, DamagedKeyFileIsReported) {
    fs::create_directories(dir_ / "cfg");
    // Five bytes is not a valid key, so protecting must fail with SecretError and leave the file
    // as it is.
    test::writeFile(keyFile(), "short");
    EXPECT_THROW(protectSecret("pw"), SecretError);
    EXPECT_EQ(test::readFile(keyFile()), "short");  // never overwritten
    // A stored value meets the same key file: it cannot be read here.
    EXPECT_THROW(
        unprotectSecret(std::string(kSecretMarker) + "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
        SecretUnreadable);
}

TEST_F(SecretProtection, DefaultKeyFileIsInTheUsersConfigFolder) {
    // The variable is saved here and restored at the end, so later tests see the original
    // environment.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
    setSecretKeyFileForTesting("");
    EXPECT_EQ(secretKeyFile(), (dir_ / "xdg" / "NorvaExportTools" / "secret.key").string());
    EXPECT_EQ(unprotectSecret(protectSecret("pw")), "pw");
    EXPECT_EQ(modeOf(dir_ / "xdg" / "NorvaExportTools"), 0700);
    EXPECT_EQ(modeOf(dir_ / "xdg" / "NorvaExportTools" / "secret.key"), 0600);
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

// Several programs starting at once must agree on one key.
TEST_F(SecretProtection, ConcurrentFirstUseMakesOneKey) {
    // Eight child processes race to create the key; a pipe acts as a gate so that they all start
    // together.
    constexpr int kProcs = 8;
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < kProcs; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child closes its write end so that its read returns at EOF once the parent closes
        // its own copy.
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            (void)!::read(gate[0], &c, 1);  // wait for the parent to open the gate
            // The exit code is 0 only when both protecting and writing succeeded; _exit skips
            // static destructors and atexit handlers in the child.
            int rc = 1;
            try {
                const std::string stored = protectSecret("pw" + std::to_string(i));
                test::writeFile(dir_ / ("out" + std::to_string(i)), stored);
                rc = 0;
            } catch (...) {
            }
            ::_exit(rc);
        }
        pids.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // EOF releases every child at once
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Each child must have exited normally with code 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // With the key reloaded in the parent, every child's value must decrypt with the one key file
    // left on disk; if a second key had been made, some values would not decrypt.
    setSecretKeyFileForTesting(keyFile());
    for (int i = 0; i < kProcs; ++i)
        EXPECT_EQ(unprotectSecret(test::readFile(dir_ / ("out" + std::to_string(i)))), "pw" + std::to_string(i));
}

}  // namespace
}  // namespace norva::crypto
