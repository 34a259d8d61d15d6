/*
 * Runs one FTP upload or login test on the owned FtpClient. login always closes any open
 * connection first, then applies the settings and connects. UploadFile adds the directory change,
 * the store and the closing QUIT.
 */
#include "platform/transfer/ftp/FtpUploader.h"

#include "platform/text/IntegerText.h"

namespace norva {

int portFromStored(const std::optional<std::string>& stored) { return text::storedInteger<FtpError>(stored); }

void FtpUploader::login(const FtpSettings& settings) {
    IdFTP.disconnect();
    IdFTP.setUsername(settings.username);
    IdFTP.setPassword(settings.password);
    // An unusable stored port raises here, after the old connection was closed and before a new
    // one opens.
    IdFTP.setPort(portFromStored(settings.port));
    IdFTP.setHost(settings.host);
    IdFTP.connect();
}

void FtpUploader::UploadFile(const FtpSettings& settings, const std::string& getFileName) {
    const std::string& extractPath = settings.extractPath;
    login(settings);
    IdFTP.changeDir(settings.changedir);
    IdFTP.put(extractPath + getFileName, getFileName);
    IdFTP.disconnect();
}

void FtpUploader::connectAndLogin(const FtpSettings& settings) { login(settings); }

}  // namespace norva
