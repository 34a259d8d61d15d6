#pragma once
// SFTP version 3 client over an SshClient's session: the "sftp" subsystem and file upload.
// Writes go in blocks of 32768 bytes with several requests in flight; every block the
// server confirms, and the closing of the file, is reported in order.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/transfer/ssh/SshClient.h"

struct ssh_channel_struct;

namespace norva {

// The server answered a request with an error status.
class SftpError : public std::runtime_error {
public:
    SftpError(uint32_t code, const std::string& message);
    uint32_t code() const { return code_; }
    const std::string& serverMessage() const { return message_; }

private:
    uint32_t code_;
    std::string message_;
};

class SftpClient {
public:
    explicit SftpClient(SshClient& ssh);
    ~SftpClient();
    SftpClient(const SftpClient&) = delete;
    SftpClient& operator=(const SftpClient&) = delete;

    static constexpr std::size_t kBlockSize = 32768;

    // Events, bound by the owner. onSuccess: a confirmed block or close of remoteName.
    // onError: the server's message of an error status; the request then fails.
    std::function<void(const std::string& remoteName)> onSuccess;
    std::function<void(const std::string& message, uint32_t code)> onError;

    void setTimeoutSeconds(int seconds) { timeoutSeconds_ = seconds; }
    // Write requests kept in flight (1 = one block at a time).
    void setMaxRequests(std::size_t n) { maxRequests_ = n ? n : 1; }

    // Opens the session channel, starts the "sftp" subsystem and agrees on version 3.
    void initialize();
    bool active() const { return channel_ != nullptr; }
    // Sends the local file to remotePath, created or truncated; returns the bytes sent.
    uint64_t uploadFile(const std::filesystem::path& localPath, const std::string& remotePath);
    // The size of remotePath as the server reports it; nothing when the server cannot
    // tell it (an error status, or no size among the attributes).
    std::optional<uint64_t> remoteSize(const std::string& remotePath);
    void close();

private:
    struct Reply {
        uint8_t type = 0;
        uint32_t id = 0;
        std::string body;  // after type and id
    };
    void forget();
    void send(const std::string& packet);
    void send(const char* data, std::size_t size);
    Reply readReply();
    [[noreturn]] void lost(const std::string& what);
    void expectOk(const Reply& reply);
    [[noreturn]] void failStatus(const Reply& reply);
    uint32_t nextId() { return ++lastId_; }

    SshClient& ssh_;
    ssh_channel_struct* channel_ = nullptr;
    int timeoutSeconds_ = 15;
    std::size_t maxRequests_ = 64;
    uint32_t lastId_ = 0;
    std::vector<char> rx_;
    std::size_t rxStart_ = 0;
};

}  // namespace norva
