#pragma once
// Trusted SSH host keys: a folder holding one file per host, "<host>.key", with one
// OpenSSH public-key line "<key-type> <base64>", or ssh-keyscan's output line
// "<host> <key-type> <base64>". Read only: nothing is ever written here; an operator
// puts the files there.
#include <filesystem>
#include <optional>
#include <string>

namespace norva {

struct StoredHostKey {
    std::string type;    // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", ...
    std::string base64;  // the key blob
};

class HostKeyStorage {
public:
    // The process's working folder, resolved at each lookup.
    HostKeyStorage() = default;
    explicit HostKeyStorage(std::filesystem::path folder) : folder_(std::move(folder)) {}

    void setFolder(std::filesystem::path folder) { folder_ = std::move(folder); }
    std::filesystem::path folder() const;

    // The key file for a host name; empty when the name cannot be a file of this folder.
    std::optional<std::filesystem::path> keyFile(const std::string& host) const;

    // The key stored for the host, if a readable file holds a well-formed line.
    std::optional<StoredHostKey> storedKey(const std::string& host) const;

private:
    std::filesystem::path folder_;
};

}  // namespace norva
