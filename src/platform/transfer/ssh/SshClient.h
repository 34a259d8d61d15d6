#pragma once
// SSH-2 client connection on libssh: host-key check against a HostKeyStorage before
// authentication, password authentication, and the connect/disconnect events.
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/transfer/ssh/HostKeyStorage.h"

struct ssh_session_struct;

namespace norva {

// A failure of the SSH connection: a stored port that is no number, refused or timed-out
// connection, refused host key, refused authentication, or a connection lost underway.
// Never carries the password.
class SshError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SshClient {
public:
    SshClient() = default;
    ~SshClient();
    SshClient(const SshClient&) = delete;
    SshClient& operator=(const SshClient&) = delete;

    // Settings; user, password and host name are stored without blanks and control
    // characters (codes 0 to 32) at either end. An empty host name means "localhost".
    void setUser(const std::string& user);
    void setPassword(const std::string& password);
    void setPort(int port) { port_ = port; }
    void setHostName(const std::string& host);
    const std::string& user() const { return user_; }
    const std::string& hostName() const { return host_; }
    int port() const { return port_; }

    void setKeyStorage(HostKeyStorage* storage) { keyStorage_ = storage; }
    void setTimeoutSeconds(int seconds) { timeoutSeconds_ = seconds; }
    int timeoutSeconds() const { return timeoutSeconds_; }

    // Events, bound by the owner.
    std::function<void()> afterConnect;
    std::function<void()> afterDisconnect;
    // Called with the host name and the server's key ("<type> <base64>") when the key
    // storage does not confirm it; returns whether to accept it. Unbound: refused.
    std::function<bool(const std::string& host, const std::string& keyLine)> serverKeyValidate;

    // Handshake, host-key check, password authentication; then afterConnect.
    void connect();
    // Closes the connection if one is open (afterDisconnect when it had been connected).
    void disconnect();
    // Polls whether the connection stands. A connection the server has closed meanwhile
    // is released here and reported (afterDisconnect) on the calling thread.
    bool pollConnected();

    // For the SFTP layer.
    ssh_session_struct* session() const { return session_; }
    // The transport has died (read/write failed): release it and report the disconnect.
    void connectionLost();
    // Called just before the session is freed, so channels on it are forgotten.
    std::function<void()> beforeClose;

private:
    void release();

    std::string user_;
    std::string password_;
    std::string host_ = "localhost";
    int port_ = 22;
    int timeoutSeconds_ = 15;
    HostKeyStorage* keyStorage_ = nullptr;
    ssh_session_struct* session_ = nullptr;
    bool connected_ = false;
};

}  // namespace norva
