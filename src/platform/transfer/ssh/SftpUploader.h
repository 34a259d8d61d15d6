#pragma once
// Upload of one exported file by SFTP (UploadSFTPFile) and the SSH login test, with the
// main window's transfer components: the SSH client, the SFTP client and the key storage.
#include <functional>
#include <optional>
#include <string>

#include "platform/transfer/ssh/HostKeyStorage.h"
#include "platform/transfer/ssh/SftpClient.h"
#include "platform/transfer/ssh/SshClient.h"

namespace norva {

// The transfer settings of the current parameter row, read afresh for each call.
struct SftpSettings {
    std::string extractPath;          // ExtractPath, with its trailing "/"
    std::string host;                 // ftp_host
    std::optional<std::string> port;  // ftp_portno as stored (NULL: nullopt)
    std::string user;                 // ftp_username
    std::string password;             // ftp_password in clear
    std::string changedir;            // ftp_changedir: prefix of the remote path
};

class SftpUploader {
public:
    SftpUploader();

    // The components; the owner binds their events (ScSSHClientAfterConnect, ...).
    HostKeyStorage ScFileStorage1;
    SshClient ScSSHClient;
    SftpClient ScSFTPClient;

    // The log lines of the upload's own steps ("Initialize sFTP", ...).
    std::function<void(const std::string&)> log;

    // Sends the file getFileName names to changedir + name, name being its file-name
    // part: a path is taken as written, a bare name from ExtractPath. The server must
    // then report the size that was sent, where it reports one; a different size is
    // logged and fails the upload. Raises on failure; the SSH connection then stays
    // open until the next upload or login test closes it.
    void UploadSFTPFile(const std::string& getFileName, const SftpSettings& settings);

    // Login test: closes an open connection, applies the settings, connects and
    // authenticates (no SFTP). disconnect() ends it.
    void connect(const SftpSettings& settings);
    void disconnect();

    // Reports a connection the server has closed meanwhile ("SSH Disconnected").
    void checkConnection() { ScSSHClient.pollConnected(); }

    // What follows the last "/" or "\"; a colon is part of the name.
    static std::string fileNamePart(const std::string& path);

private:
    void applySettings(const SftpSettings& settings);
    void say(const std::string& line) {
        if (log) log(line);
    }
};

}  // namespace norva
