#pragma once
// FTP client on libcurl: one control connection, driven step by step (connect and
// log in, change directory, store, disconnect), reporting its progress as status
// lines. Passive PASV data connections, IPv4 only, binary transfers (TYPE I), at
// most 60 s for each reply. No wait is endless: a connect gives up after 60 s, a
// store that moves no byte and gets no reply for 60 s fails, and QUIT waits at most
// 5 s. A store counts only when the server holds as many bytes as were sent. No
// password ever reaches a status line or an error.
#include "platform/file/FileDescriptor.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace norva {

// A refused command (carrying the server's reply, e.g. "550 No such file or
// directory."), a socket error, or a local file that cannot be read.
class FtpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FtpClient {
public:
    using StatusHandler = std::function<void(const std::string& text)>;

    // The program's limits: the whole connect (socket, greeting, login), a store
    // without progress, and the reply to QUIT.
    static constexpr std::chrono::seconds kConnectLimit{60};
    static constexpr std::chrono::seconds kStallLimit{60};
    static constexpr std::chrono::seconds kQuitLimit{5};

    FtpClient();
    ~FtpClient();  // drops a connection still open, without status lines
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    void setOnStatus(StatusHandler handler) { onStatus_ = std::move(handler); }

    // Login settings for the next connect(), taken as given (nothing is trimmed).
    void setUsername(const std::string& user) { username_ = user; }
    void setPassword(const std::string& password) { password_ = password; }
    void setPort(int port) { port_ = port; }
    void setHost(const std::string& host) { host_ = host; }

    std::chrono::seconds connectLimit() const { return connectLimit_; }
    std::chrono::seconds stallLimit() const { return stallLimit_; }
    std::chrono::seconds quitLimit() const { return quitLimit_; }
    // Only for tests, which cannot wait a minute for each case.
    void setTimeLimitsForTest(std::chrono::seconds connect, std::chrono::seconds stall,
                              std::chrono::seconds quit = kQuitLimit) {
        connectLimit_ = connect;
        stallLimit_ = stall;
        quitLimit_ = quit;
    }

    // True from a successful login until disconnect(): also after a command failed,
    // the state in which the next user closes the connection first.
    bool connected() const { return connected_; }

    // Opens the control connection, reads the greeting, logs in and selects TYPE I.
    // A refused login closes the connection before raising.
    void connect();
    // "CWD " followed by dir; the bare "CWD" when dir is empty.
    void changeDir(const std::string& dir);
    // Stores the local file under remoteName ("STOR " + remoteName), from its first byte,
    // then asks for the stored size ("SIZE"): a size other than the bytes sent fails the
    // store, with a status line that says so. A server that does not know SIZE (a 5xx
    // reply) is taken at its word.
    void put(const std::filesystem::path& localFile, const std::string& remoteName);
    // Closes the control connection when one is open; nothing otherwise. A connection
    // known to be broken is dropped at once, any other says QUIT first.
    void disconnect();

private:
    struct Callbacks;
    friend struct Callbacks;

    enum class Phase { Idle, Connecting, Command, Store };

    void status(const std::string& text);
    void replyLine(const std::string& line);
    void ensureConnected() const;
    void openHandle();
    void closeHandle();
    int perform(Phase phase);
    int sendCommand(const std::string& command);
    void checkStoredSize(const std::string& remoteName, long long sent);
    std::string errorText(int code) const;
    std::string scrub(std::string text) const;

    StatusHandler onStatus_;
    std::string username_;
    std::string password_;
    std::string host_;
    int port_ = 21;
    std::chrono::seconds connectLimit_ = kConnectLimit;
    std::chrono::seconds stallLimit_ = kStallLimit;
    std::chrono::seconds quitLimit_ = kQuitLimit;

    void* curl_ = nullptr;  // CURL*, kept between the steps so its connection is reused
    std::string url_;
    bool connected_ = false;
    // A step failed on the socket, a limit or an unknown state: nothing more is said
    // on this connection, not even QUIT.
    bool broken_ = false;

    // State of the running step, rebuilt from the protocol trace.
    Phase phase_ = Phase::Idle;
    bool socketConnected_ = false;
    bool passiveReplied_ = false;
    bool storeStarted_ = false;
    bool storeAccepted_ = false;
    bool storeDataSent_ = false;
    std::string pendingIn_;
    std::string lastReply_;
    int lastReplyCode_ = 0;
    std::string commandName_;  // the quoted command whose reply is awaited
    bool awaitingCommandReply_ = false;
    std::string commandReply_;
    int commandReplyCode_ = 0;
    std::string socketRefusal_;
    // The store's last sign of life (a byte moved or a reply line), and whether it stalled.
    std::chrono::steady_clock::time_point lastProgressAt_;
    long long lastUploaded_ = 0;
    bool stalled_ = false;
    char errorBuffer_[256] = {};        // CURL_ERROR_SIZE
    std::exception_ptr callbackError_;  // thrown by the status handler inside a libcurl callback

    // The file being stored.
    file::UniqueFd fd_;
    std::string localFile_;
    long long fileSize_ = 0;
    std::string readError_;
};

}  // namespace norva
