#include "platform/transfer/ssh/HostKeyStorage.h"

#include <libssh/libssh.h>

#include <fstream>
#include <sstream>

namespace norva {

namespace {

bool isKeyType(const std::string& name) { return ssh_key_type_from_name(name.c_str()) != SSH_KEYTYPE_UNKNOWN; }

}  // namespace

std::filesystem::path HostKeyStorage::folder() const {
    if (!folder_.empty()) return folder_;
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : cwd;
}

std::optional<std::filesystem::path> HostKeyStorage::keyFile(const std::string& host) const {
    // The host name comes from the settings: it must never lead outside the folder.
    if (host.empty() || host == "." || host == ".." || host.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return std::nullopt;
    return folder() / (host + ".key");
}

std::optional<StoredHostKey> HostKeyStorage::storedKey(const std::string& host) const {
    const auto file = keyFile(host);
    if (!file) return std::nullopt;
    std::ifstream in(*file);
    if (!in) return std::nullopt;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        StoredHostKey key;
        if (!(fields >> key.type) || key.type[0] == '#') continue;
        if (!(fields >> key.base64)) return std::nullopt;
        // ssh-keyscan prints the host in front: "<host> <key-type> <base64>". The key
        // decides, whatever host the line names.
        if (!isKeyType(key.type) && isKeyType(key.base64)) {
            key.type = key.base64;
            if (!(fields >> key.base64)) return std::nullopt;
        }
        return key;
    }
    return std::nullopt;
}

}  // namespace norva
