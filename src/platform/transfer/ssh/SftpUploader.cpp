#include "platform/transfer/ssh/SftpUploader.h"
#include "platform/text/PathParts.h"

#include "platform/transfer/ssh/SshPort.h"

#include <stdexcept>

namespace norva {

SftpUploader::SftpUploader() : ScSSHClient(), ScSFTPClient(ScSSHClient) {
    ScSSHClient.setKeyStorage(&ScFileStorage1);
}

std::string SftpUploader::fileNamePart(const std::string& path) { return text::fileNamePart(path); }

void SftpUploader::applySettings(const SftpSettings& settings) {
    ScSSHClient.setUser(settings.user);
    ScSSHClient.setPassword(settings.password);
    ScSSHClient.setPort(sshPortFromValue(settings.port));
    ScSSHClient.setHostName(settings.host);
}

void SftpUploader::connect(const SftpSettings& settings) {
    ScSSHClient.disconnect();
    applySettings(settings);
    ScSSHClient.connect();
}

void SftpUploader::disconnect() { ScSSHClient.disconnect(); }

void SftpUploader::UploadSFTPFile(const std::string& getFileName, const SftpSettings& settings) {
    const std::string name = fileNamePart(getFileName);
    // A file named in another folder (a subfolder, say) is not the file of the same
    // name in the extract folder: sending that one would deliver stale data.
    if (text::namesFileElsewhere(getFileName, settings.extractPath))
        throw std::runtime_error("File \"" + getFileName + "\" is not in the extract folder \"" + settings.extractPath + "\"");
    ScSSHClient.disconnect();
    applySettings(settings);
    ScSSHClient.connect();

    say("Initialize sFTP");
    ScSFTPClient.initialize();
    const std::string remote = settings.changedir + name;
    say(getFileName + " -> " + remote);
    ScSFTPClient.uploadFile(settings.extractPath + name, remote);
    ScSFTPClient.close();
    say("sFTP uploaded..");
    ScSSHClient.disconnect();
}

}  // namespace norva
