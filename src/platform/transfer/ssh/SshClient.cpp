/*
 * Connects an SSH session with libssh, checks the server's host key and only then authenticates by
 * password, and tears the session down again. connect first drops any earlier session, sets the
 * options, completes the handshake, compares the presented key with the stored one or asks
 * serverKeyValidate, then authenticates, sets connected_ and fires afterConnect. Every failure
 * inside connect goes through a lambda that releases the session before throwing, so no half-made
 * session outlives the exception. release fires beforeClose while the session still exists, and
 * disconnect adds afterDisconnect only for a session that had authenticated.
 */
#include "platform/transfer/ssh/SshClient.h"

#include "platform/text/CodePage.h"

#include <libssh/libssh.h>
#include <poll.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace norva {

namespace {

struct KeyDeleter {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using KeyPtr = std::unique_ptr<ssh_key_struct, KeyDeleter>;

// Host-key algorithms in the order to offer them: those of the trusted key's type first,
// so that a server with several host keys presents the one we know.
std::string hostKeyAlgorithmsFor(const std::string& type) {
    static const char* const defaults[] = {"ssh-ed25519",         "ecdsa-sha2-nistp521", "ecdsa-sha2-nistp384",
                                           "ecdsa-sha2-nistp256", "rsa-sha2-512",        "rsa-sha2-256"};
    std::vector<std::string> order;
    // An RSA key is offered under the SHA-2 signature names as well as its own type name.
    if (type == "ssh-rsa")
        order = {"rsa-sha2-512", "rsa-sha2-256", "ssh-rsa"};
    else
        order.push_back(type);
    for (const char* algorithm : defaults)
        if (std::find(order.begin(), order.end(), algorithm) == order.end()) order.push_back(algorithm);
    std::string list;
    for (const auto& algorithm : order) list += (list.empty() ? "" : ",") + algorithm;
    return list;
}

void wipe(std::string& secret) {
    // Writing through a volatile pointer keeps the compiler from dropping the zeroing of a buffer
    // that is about to be cleared.
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

}  // namespace

SshClient::~SshClient() {
    release();
    wipe(password_);
}

void SshClient::setUser(const std::string& user) { user_ = text::trimControl(user); }

// The old password is zeroed before assignment, so it is not left behind if the new value is put
// in a fresh buffer.
void SshClient::setPassword(const std::string& password) {
    wipe(password_);
    password_ = text::trimControl(password);
}

void SshClient::setHostName(const std::string& host) {
    host_ = text::trimControl(host);
    if (host_.empty()) host_ = "localhost";
}

void SshClient::release() {
    // Without a session this does nothing, so repeated calls are harmless.
    if (!session_) return;
    // Runs before ssh_disconnect and ssh_free, while channels on the session can still be dropped.
    if (beforeClose) beforeClose();
    ssh_disconnect(session_);
    ssh_free(session_);
    session_ = nullptr;
    connected_ = false;
}

void SshClient::disconnect() {
    // Read before release, which resets connected_; a session that never authenticated ends
    // without afterDisconnect.
    const bool was = connected_;
    release();
    if (was && afterDisconnect) afterDisconnect();
}

void SshClient::connectionLost() { disconnect(); }

bool SshClient::pollConnected() {
    if (!session_ || !connected_) return false;
    // No receiving thread: a server that closed the connection has shut its side of the
    // socket (a Linux poll flag), whatever messages still wait unread before that.
    bool closed = false;
    const socket_t fd = ssh_get_fd(session_);
    // Timeout 0: the poll never blocks, and revents is read only when poll reports the descriptor
    // ready.
    pollfd pfd{fd, POLLIN | POLLRDHUP, 0};
    if (fd != SSH_INVALID_SOCKET && ::poll(&pfd, 1, 0) > 0)
        closed = (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    if (closed || !ssh_is_connected(session_)) {
        connectionLost();
        return false;
    }
    return true;
}

void SshClient::connect() {
    // Any earlier connection is closed (with its afterDisconnect) before settings are checked.
    disconnect();
    if (user_.empty()) throw SshError("SSH user name is empty");
    if (port_ < 1 || port_ > 65535) throw SshError("Invalid SSH port " + std::to_string(port_));

    session_ = ssh_new();
    if (!session_) throw SshError("Cannot create an SSH session");
    const std::string where = host_ + ":" + std::to_string(port_);
    auto fail = [&](const std::string& message) {
        release();
        throw SshError(message);
    };

    const auto stored = keyStorage_ ? keyStorage_->storedKey(host_) : std::nullopt;
    // libssh reads the port as unsigned int and the timeout as long through these pointers, so the
    // types must match.
    const unsigned int port = static_cast<unsigned int>(port_);
    const long timeout = timeoutSeconds_;
    const int off = 0, on = 1;
    // The host option accepts "user@host": set the user afterwards so it always wins.
    if (ssh_options_set(session_, SSH_OPTIONS_HOST, host_.c_str()) < 0 ||
        ssh_options_set(session_, SSH_OPTIONS_USER, user_.c_str()) < 0 ||
        ssh_options_set(session_, SSH_OPTIONS_PORT, &port) < 0 ||
        ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &timeout) < 0 ||
        ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &off) < 0 ||
        // Small requests (open, close, the last block) must not wait for delayed ACKs.
        ssh_options_set(session_, SSH_OPTIONS_NODELAY, &on) < 0 ||
        ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, "/dev/null") < 0 ||
        ssh_options_set(session_, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") < 0)
        fail("Cannot set up the SSH connection to " + where + ": " + ssh_get_error(session_));
    // libssh drops a type it does not know.
    if (stored) ssh_options_set(session_, SSH_OPTIONS_HOSTKEYS, hostKeyAlgorithmsFor(stored->type).c_str());

    if (ssh_connect(session_) != SSH_OK) fail("Cannot connect to " + where + ": " + ssh_get_error(session_));

    ssh_key serverKeyRaw = nullptr;
    if (ssh_get_server_publickey(session_, &serverKeyRaw) != SSH_OK) fail("No host key received from " + where);
    // Owned from here, so the key is freed on every exit, including the throw from fail.
    KeyPtr serverKey(serverKeyRaw);
    char* blob = nullptr;
    if (ssh_pki_export_pubkey_base64(serverKey.get(), &blob) != SSH_OK) fail("Unreadable host key from " + where);
    const std::string keyType = ssh_key_type_to_char(ssh_key_type(serverKey.get()));
    const std::string keyLine = keyType + " " + blob;
    ssh_string_free_char(blob);

    bool trusted = false;
    if (stored) {
        ssh_key storedRaw = nullptr;
        // A stored key that fails to import leaves trusted false, so the decision falls to
        // serverKeyValidate.
        if (ssh_pki_import_pubkey_base64(stored->base64.c_str(), ssh_key_type_from_name(stored->type.c_str()),
                                         &storedRaw) == SSH_OK) {
            KeyPtr storedKey(storedRaw);
            trusted = ssh_key_cmp(serverKey.get(), storedKey.get(), SSH_KEY_CMP_PUBLIC) == 0;
        }
    }
    if (!trusted && !(serverKeyValidate && serverKeyValidate(host_, keyLine))) {
        fail(stored ? "The host key of " + host_ + " differs from the trusted key: connection refused"
                    : "The host key of " + host_ + " is not trusted (no key stored for " + host_ +
                          "): connection refused");
    }

    // A null user name makes libssh use the user set in the options.
    const int auth = ssh_userauth_password(session_, nullptr, password_.c_str());
    if (auth != SSH_AUTH_SUCCESS) {
        // Only a protocol error carries libssh's message; a refused password gets a generic text
        // without the password.
        if (auth == SSH_AUTH_ERROR) fail("SSH authentication with " + where + " failed: " + ssh_get_error(session_));
        fail("SSH authentication failed for user " + user_ + " on " + where);
    }
    // Set only after authentication succeeded, which is what pollConnected and disconnect test.
    connected_ = true;
    if (afterConnect) afterConnect();
}

}  // namespace norva
