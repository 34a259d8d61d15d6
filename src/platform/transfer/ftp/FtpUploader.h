#pragma once
// Upload of one exported file by FTP with the transfer settings of the current
// parameter row, and the login test on the same client. The settings are handed in
// at each call; only the client's connection state lives on between calls.
#include "platform/transfer/ftp/FtpClient.h"

#include <optional>
#include <string>

namespace norva {

// The transfer columns as stored (NULL text columns read as empty).
struct FtpSettings {
    std::string extractPath;          // ExtractPath, with its trailing "/"
    std::string host;                 // ftp_host
    std::optional<std::string> port;  // ftp_portno as stored: its text, or nullopt for NULL
    std::string username;             // ftp_username
    std::string password;             // ftp_password in clear, untrimmed
    std::string changedir;            // ftp_changedir
};

// ftp_portno converted to an integer: "'<text>' is not a valid integer value" for
// text that is not a whole number (empty included), "Could not convert variant of
// type (Null) into type (Integer)" for NULL.
int portFromStored(const std::optional<std::string>& stored);

class FtpUploader {
public:
    FtpUploader() = default;

    // Every status line of the client (the main window logs them as IdFTPStatus).
    void setOnStatus(FtpClient::StatusHandler handler) { IdFTP.setOnStatus(std::move(handler)); }

    // Sends ExtractPath + getFileName into ftp_changedir under the name getFileName.
    // A failure raises and leaves an open connection open; the next call closes it.
    void UploadFile(const FtpSettings& settings, const std::string& getFileName);

    // Login test: closes a connection left open, then connects and logs in.
    void connectAndLogin(const FtpSettings& settings);
    void disconnect() { IdFTP.disconnect(); }

    FtpClient IdFTP;

private:
    void login(const FtpSettings& settings);
};

}  // namespace norva
