/*
 * Encrypts and decrypts a stored secret with libsodium secretbox, under a 32-byte key kept in a
 * per-user file. loadKey picks the key file (a test override or the config-folder default), reads
 * it or, when allowed, creates it, and caches the key per path behind one mutex. protectSecret may
 * create the key file on first use; unprotectSecret never does. Key copies and read buffers are
 * wiped with sodium_memzero when they leave scope, and setSecretKeyFileForTesting wipes and drops
 * every cached key.
 */
#include "platform/crypto/SecretProtection.h"

#include "platform/file/FileDescriptor.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace norva::crypto {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

constexpr std::size_t kMarkerLen = std::char_traits<char>::length(kSecretMarker);

// gMutex guards both gOverride and gKeys.
std::mutex gMutex;
std::string gOverride;
// A cached key stays in memory until setSecretKeyFileForTesting clears the map, so a key file
// changed on disk afterwards is not reread.
std::map<std::string, Key> gKeys;  // key per file, read once

// Wipes a key or clear buffer when it goes out of scope.
template <class T>
struct Wipe {
    T& buf;
    ~Wipe() { sodium_memzero(buf.data(), buf.size()); }
};

void initSodium() {
    // sodium_init returns 1 when already initialised, so only a negative result is an error, and
    // calling it on every key load is harmless.
    if (sodium_init() < 0) throw SecretError("The cryptography library cannot be initialised");
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    throw SecretError("The user's home folder is unknown, so the key file cannot be located");
}

std::string defaultKeyFile() {
    std::string base;
    // Only an absolute XDG_CONFIG_HOME is used; an empty or relative one falls back to ~/.config.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else
        base = homeFolder() + "/.config";
    return base + "/NorvaExportTools/secret.key";
}

std::string sysError(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

// Creates every missing folder of path; the ones made here are private (0700).
void makeFolders(const std::string& path) {
    // Walks the path one separator at a time: "/a/b" tries "/a", then "/a/b". Folders that already
    // exist (EEXIST) are passed over and keep their mode.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw SecretError(sysError("Cannot create the folder", part, errno));
    }
}

// Reads a key file; false when it does not exist.
bool readKey(const std::string& path, Key& key) {
    file::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT) return false;
        throw SecretError(sysError("Cannot open the key file", path, errno));
    }
    // The buffer is one byte larger than a key, so an overlong file reads more than 32 bytes and
    // is reported as damaged rather than silently cut short.
    std::array<unsigned char, crypto_secretbox_KEYBYTES + 1> buf{};
    Wipe<decltype(buf)> wipe{buf};
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = ::read(fd.get(), buf.data() + got, buf.size() - got);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw SecretError(sysError("Cannot read the key file", path, errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    fd.reset();
    if (got != key.size()) throw SecretError("The key file " + path + " is damaged (it must hold 32 bytes)");
    std::memcpy(key.data(), buf.data(), key.size());
    return true;
}

// Makes a new key file. Written under a temporary name and linked into place, so
// a reader never sees a partial key; when another process linked its key first,
// that key wins and is returned.
void createKey(const std::string& path, Key& key) {
    const std::string folder = path.substr(0, path.find_last_of('/'));
    if (!folder.empty()) makeFolders(folder);
    std::string tmp = path + ".XXXXXX";
    // mkstemp replaces the XXXXXX in tmp in place, which is why tmp is a mutable copy.
    file::UniqueFd fd(::mkstemp(tmp.data()));  // mode 0600
    if (!fd.valid()) throw SecretError(sysError("Cannot create the key file", path, errno));
    randombytes_buf(key.data(), key.size());
    std::size_t put = 0;
    int err = 0;
    while (put < key.size()) {
        const ssize_t n = ::write(fd.get(), key.data() + put, key.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        put += static_cast<std::size_t>(n);
    }
    // The file is synced before linking, so the final name never points at a key that has not
    // reached the disk.
    if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
    fd.reset();
    // Unlike rename, link fails with EEXIST instead of replacing an existing file; that failure is
    // how a race with another process is detected.
    if (err == 0 && ::link(tmp.c_str(), path.c_str()) != 0) err = errno;
    ::unlink(tmp.c_str());
    // After a lost race the temporary file is already gone, and the winner's key is read and
    // handed back instead of the one generated here.
    if (err == EEXIST) {
        if (!readKey(path, key)) throw SecretError("The key file " + path + " vanished while it was created");
        return;
    }
    if (err != 0) throw SecretError(sysError("Cannot write the key file", path, err));
}

std::string currentPath() { return gOverride.empty() ? defaultKeyFile() : gOverride; }

// The key of the current key file; create says whether a missing file is made.
Key loadKey(bool create) {
    std::lock_guard lock(gMutex);
    initSodium();
    const std::string path = currentPath();
    // A cached key is returned by value, and each caller wipes its own copy.
    if (auto it = gKeys.find(path); it != gKeys.end()) return it->second;
    Key key{};
    if (!readKey(path, key)) {
        if (!create)
            throw SecretError("The stored password is protected, but the key file " + path + " does not exist");
        createKey(path, key);
    }
    gKeys.emplace(path, key);
    return key;
}

}  // namespace

bool isProtectedSecret(const std::string& stored) { return stored.compare(0, kMarkerLen, kSecretMarker) == 0; }

std::string protectSecret(const std::string& clear) {
    // The empty secret is stored as empty text without touching the key file.
    if (clear.empty()) return {};
    Key key = loadKey(true);
    Wipe<Key> wipeKey{key};
    // The box is laid out as nonce (24 bytes), then MAC (16), then ciphertext; a 5-byte secret
    // gives a 45-byte box before base64.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear.data()),
                          clear.size(), nonce, key.data());
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    std::string out(kSecretMarker);
    std::string b64(sodium_base64_encoded_len(box.size(), variant), '\0');
    sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), variant);
    // sodium_base64_encoded_len counts the terminating NUL, so the string is cut back to the
    // encoded characters.
    b64.resize(std::strlen(b64.c_str()));
    return out + b64;
}

std::string unprotectSecret(const std::string& stored) {
    if (!isProtectedSecret(stored)) return stored;
    const std::string b64 = stored.substr(kMarkerLen);
    // Never empty: the decoder must get a real buffer even for a marker with nothing after it.
    std::vector<unsigned char> box(b64.size() + 1);
    std::size_t len = 0;
    // len receives the decoded byte count; a decoding failure is only acted on after the key is
    // loaded, so a missing key file is reported ahead of a damaged value.
    const bool decoded = sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                                           sodium_base64_VARIANT_ORIGINAL) == 0;
    Key key{};
    try {
        // false means reading back never creates a key file; a missing or unreadable one becomes
        // SecretUnreadable.
        key = loadKey(false);
    } catch (const SecretError& e) {
        throw SecretUnreadable(e.what());
    }
    Wipe<Key> wipeKey{key};
    if (!decoded || len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        throw SecretUnreadable("The stored password is damaged and cannot be decrypted");
    // The clear length is what remains after the nonce and MAC; the length check just above keeps
    // it from going negative.
    std::string clear(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    const unsigned char* nonce = box.data();
    // The MAC check fails alike for a wrong key and for any altered byte, so both share one
    // message.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   len - crypto_secretbox_NONCEBYTES, nonce, key.data()) != 0)
        throw SecretUnreadable("The stored password cannot be decrypted with the key file " + secretKeyFile() +
                               " (another user's key, or a damaged value); enter the password again");
    return clear;
}

std::string secretKeyFile() {
    std::lock_guard lock(gMutex);
    return currentPath();
}

void setSecretKeyFileForTesting(const std::string& path) {
    std::lock_guard lock(gMutex);
    gOverride = path;
    // Keys are wiped before the map is cleared, so switching files leaves no old key in memory.
    for (auto& [p, k] : gKeys) sodium_memzero(k.data(), k.size());
    gKeys.clear();
}

}  // namespace norva::crypto
