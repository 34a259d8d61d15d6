// Packing and transfer routines of the main window: the archive component's
// CreateZipFile, the FTP and SFTP uploads with the transfer settings of the
// current parameter row, and the transfer components' event handlers.
#include <filesystem>
#include <stdexcept>

#include "app/DefinitionFlags.h"
#include "app/ExportRunner.h"
#include "platform/crypto/SecretProtection.h"

namespace norva {

namespace {

// A text column of the current row; NULL reads as empty text.
std::string columnText(Dataset& row, const char* column) { return row.fieldByName(column).asString(); }

// ftp_portno as stored: its text, or nothing for NULL (the uploads convert it).
std::optional<std::string> storedPort(Dataset& row) {
    const Field& port = row.fieldByName("ftp_portno");
    if (port.isNull()) return std::nullopt;
    return port.asString();
}

}  // namespace

void ExportRunner::bindTransferEvents() {
    IdFTP.setOnStatus([this](const std::string& status) { IdFTPStatus(status); });

    ScSFTP.log = [this](const std::string& line) { UpdateMInfo(line); };
    ScSFTP.ScSSHClient.afterConnect = [this] { ScSSHClientAfterConnect(); };
    ScSFTP.ScSSHClient.afterDisconnect = [this] { ScSSHClientAfterDisconnect(); };
    ScSFTP.ScSSHClient.serverKeyValidate = [this](const std::string&, const std::string& keyLine) {
        bool accept = false;
        ScSSHClientServerKeyValidate(keyLine, accept);
        return accept;
    };
    ScSFTP.ScSFTPClient.onSuccess = [this](const std::string& remoteName) {
        ScSFTPClientSuccess("write", remoteName, {});
    };
    ScSFTP.ScSFTPClient.onError = [this](const std::string& message, uint32_t code) {
        bool fail = true;
        ScSFTPClientError({}, {}, static_cast<int>(code), message, fail);
    };
}

FtpSettings ExportRunner::ftpSettings() {
    FtpSettings s;
    s.extractPath = columnText(TParameter, "ExtractPath");
    s.host = columnText(TParameter, "ftp_host");
    s.port = storedPort(TParameter);
    s.username = columnText(TParameter, "ftp_username");
    // Stored protected; a value still in plain text is accepted as it is. One that
    // this account's key cannot decrypt ends the upload or login test, and the log
    // says why (never with the stored value).
    try {
        s.password = crypto::unprotectSecret(columnText(TParameter, "ftp_password"));
    } catch (const crypto::SecretUnreadable& e) {
        UpdateMInfo(e.what());
        throw;
    }
    s.changedir = columnText(TParameter, "ftp_changedir");
    return s;
}

SftpSettings ExportRunner::sftpSettings() {
    const FtpSettings f = ftpSettings();
    return {f.extractPath, f.host, f.port, f.username, f.password, f.changedir};
}

bool ExportRunner::loginTest(int ftpEnable, const std::function<void()>& whileConnected) {
    // Only the answer is shown: the clients' own events write their lines to the log.
    try {
        if (ftpEnable == 1) {
            IdFTP.connectAndLogin(ftpSettings());
            whileConnected();
            IdFTP.disconnect();
        } else {
            ScSFTP.connect(sftpSettings());
            whileConnected();
            ScSFTP.disconnect();
        }
        return true;
    } catch (const FtpError&) {
    } catch (const SshError&) {
    } catch (const crypto::SecretError&) {
        // A stored password this account cannot decrypt: ftpSettings has logged why.
    }
    return false;
}

void ExportRunner::CreateZipFile(const std::string& getFileName, const std::string& getZipFolder,
                                 const std::string& getActualZipFilename, bool getSaveZip, bool getDeleteZipFile) {
    view.showLogNow();
    ABZip.CreateZipFile(getFileName, getZipFolder, getActualZipFilename, getSaveZip, getDeleteZipFile);
}

void ExportRunner::removeFailedArchive(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) std::filesystem::remove(path, ec);
}

void ExportRunner::uploadWritten(const std::string& routine, const std::string& writtenPath) {
    const Field& ftpEnable = TParameter.fieldByName("ftp_enable");
    const bool ftp = flagEquals(ftpEnable, 1);
    if (!ftp && !flagEquals(ftpEnable, 2)) return;
    // Every engine names its files ExtractPath + name; anything else is not a file
    // this export wrote, and sending a file of its bare name could deliver stale data.
    const std::string extractPath = columnText(TParameter, "ExtractPath");
    if (writtenPath.size() <= extractPath.size() || writtenPath.compare(0, extractPath.size(), extractPath) != 0)
        throw std::runtime_error("File \"" + writtenPath + "\" is not in the extract folder \"" + extractPath + "\"");
    if (!routine.empty()) UpdateMInfo(routine + (ftp ? " : FTP upload.." : " : SFTP upload.."));
    view.showLogNow();
    // FTP stores ExtractPath + its argument; SFTP reads a path where it points. Both
    // thus send the file at the path where this export wrote it.
    if (ftp)
        UploadFile(writtenPath.substr(extractPath.size()));
    else
        UploadSFTPFile(writtenPath);
}

void ExportRunner::IdFTPStatus(const std::string& AStatusText) {
    view.appendLog(AStatusText);
    view.repaintLog();
}

void ExportRunner::UploadFile(const std::string& getFileName) { IdFTP.UploadFile(ftpSettings(), getFileName); }

void ExportRunner::UploadSFTPFile(const std::string& getFileName) {
    ScSFTP.UploadSFTPFile(getFileName, sftpSettings());
}

void ExportRunner::ScSSHClientServerKeyValidate(const std::string&, bool& Accept) {
    // Only keys already in the key storage are trusted; nothing is ever added to it.
    Accept = false;
}

void ExportRunner::ScSFTPClientError(const std::string&, const std::string&, int, const std::string& ErrorMessage,
                                     bool& Fail) {
    view.appendLog(ErrorMessage);
    view.repaintLog();
    Fail = true;
}

void ExportRunner::ScSSHClientAfterConnect() {
    view.appendLog("SSH Connected");
    view.repaintLog();
}

void ExportRunner::ScSFTPClientFileName(const std::string&, std::string&) {}

void ExportRunner::ScSFTPClientSuccess(const std::string&, const std::string&, const std::string&) {
    // No repaint of its own: the next line that repaints shows it.
    view.appendLog("File uploaded");
}

void ExportRunner::ScSSHClientAfterDisconnect() {
    view.appendLog("SSH Disconnected");
    view.repaintLog();
}

}  // namespace norva
