#pragma once
// Protection of a stored secret (the FTP/SFTP password in parameter.db) under a
// per-user key kept outside the database: libsodium secretbox, key file
// <config folder>/NorvaExportTools/secret.key (mode 0600, made on first use).
#include <stdexcept>
#include <string>

namespace norva::crypto {

// Raised when a protected value cannot be read back or the key file is unusable.
// The text never holds the secret.
class SecretError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by unprotectSecret when a protected value cannot be read back here: the
// key file is missing or unusable, holds another key, or the value is damaged.
class SecretUnreadable : public SecretError {
public:
    using SecretError::SecretError;
};

// The marker that starts every protected value.
inline constexpr const char* kSecretMarker = "enc1:";

// The stored form of clear: the marker and base64(nonce || ciphertext), a fresh
// random nonce each call. The empty text stays empty. Creates the key file when
// it does not exist yet.
std::string protectSecret(const std::string& clear);

// The clear value of a stored form. A value without the marker is a secret stored
// in plain text by an older version and comes back unchanged. Raises
// SecretUnreadable when a marked value does not decrypt (other key, damaged value,
// no key file or an unreadable one).
std::string unprotectSecret(const std::string& stored);

// True when stored carries the marker, i.e. was written by protectSecret.
bool isProtectedSecret(const std::string& stored);

// The key file in use: the override below, else $XDG_CONFIG_HOME (or ~/.config)
// followed by NorvaExportTools/secret.key.
std::string secretKeyFile();

// Points the key file elsewhere (tests); an empty path restores the default.
void setSecretKeyFileForTesting(const std::string& path);

}  // namespace norva::crypto
