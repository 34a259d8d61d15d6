#include "platform/transfer/ftp/FtpUploader.h"

#include <cctype>
#include <limits>

namespace norva {

int portFromStored(const std::optional<std::string>& stored) {
    if (!stored) throw FtpError("Could not convert variant of type (Null) into type (Integer)");
    const std::string& text = *stored;
    const auto invalid = [&] { return FtpError("'" + text + "' is not a valid integer value"); };
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;  // leading blanks are accepted, trailing ones not
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at == text.size()) throw invalid();
    long long value = 0;
    for (; at < text.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(text[at]))) throw invalid();
        value = value * 10 + (text[at] - '0');
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) throw invalid();
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) throw invalid();
    return static_cast<int>(value);
}

void FtpUploader::login(const FtpSettings& settings) {
    IdFTP.disconnect();
    IdFTP.setUsername(settings.username);
    IdFTP.setPassword(settings.password);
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

void FtpUploader::connectAndLogin(const FtpSettings& settings) {
    login(settings);
}

}  // namespace norva
