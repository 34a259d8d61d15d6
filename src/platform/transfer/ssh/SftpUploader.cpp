#include "platform/transfer/ssh/SftpUploader.h"
#include "platform/text/PathParts.h"

#include "platform/transfer/ssh/SshPort.h"

#include <stdexcept>

namespace norva {

SftpUploader::SftpUploader() : ScSSHClient(), ScSFTPClient(ScSSHClient) { ScSSHClient.setKeyStorage(&ScFileStorage1); }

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
    // A path is sent from where it was written, a bare name from the extract folder:
    // never an older file of the same name in another folder.
    const std::string local = text::writtenFilePath(getFileName, settings.extractPath);
    ScSSHClient.disconnect();
    applySettings(settings);
    ScSSHClient.connect();

    say("Initialize sFTP");
    ScSFTPClient.initialize();
    const std::string remote = settings.changedir + name;
    say(getFileName + " -> " + remote);
    const uint64_t sent = ScSFTPClient.uploadFile(local, remote);
    // The server's OK alone is no delivery: it must hold every byte. One that cannot
    // tell the size (a file already taken away, say) is taken at its word.
    const auto kept = ScSFTPClient.remoteSize(remote);
    if (kept && *kept != sent) {
        const std::string why = "The server keeps " + std::to_string(*kept) + " of the " + std::to_string(sent) +
                                " bytes sent for \"" + remote + "\".";
        say(why);
        throw std::runtime_error(why);
    }
    ScSFTPClient.close();
    say("sFTP uploaded..");
    ScSSHClient.disconnect();
}

}  // namespace norva
