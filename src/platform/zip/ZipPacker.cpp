#include "platform/zip/ZipPacker.h"
#include "platform/text/PathParts.h"

#include "platform/zip/ZipError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

namespace norva {
namespace {

std::string cause(int error) { return std::generic_category().message(error); }

// While an archive is open the component keeps its base folder without the trailing
// separator, except for the root.
std::string withoutTrailingSeparator(const std::string& folder) {
    if (folder.size() > 1 && folder.back() == '/') return folder.substr(0, folder.size() - 1);
    return folder;
}

void requireFolder(const std::string& folder) {
    struct stat info;
    const std::string path = folder.empty() ? "." : folder;
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw ZipError("Folder does not exist: " + folder);
        throw ZipError("Cannot use folder " + folder + ": " + cause(errno));
    }
    if (!S_ISDIR(info.st_mode)) throw ZipError("Not a folder: " + folder);
}

}  // namespace

ZipPacker::ZipPacker(Log put_memo_info) : put_memo_info_(std::move(put_memo_info)) {}

void ZipPacker::CreateZipFile(const std::string& getFileName, const std::string& getZipFolder,
                              const std::string& getActualZipFilename, bool getSaveZip, bool getDeleteZipFile) {
    try {
        runSteps(getFileName, getZipFolder, getZipFolder + getActualZipFilename, getSaveZip, getDeleteZipFile);
    } catch (...) {
        // A half-done archive must not be written out by the next call.
        ABZip.discard();
        throw;
    }
}

void ZipPacker::runSteps(const std::string& getFileName, const std::string& getZipFolder,
                         const std::string& archivePath, bool getSaveZip, bool getDeleteZipFile) {
    const auto log = [this](const std::string& line) {
        if (put_memo_info_) put_memo_info_(line);
    };

    struct stat info;
    if (getDeleteZipFile && ::lstat(archivePath.c_str(), &info) == 0) {
        log("delete file : " + archivePath);
        // An old archive left in place would be appended to and delivered again.
        if (::unlink(archivePath.c_str()) != 0)
            throw ZipError("Cannot delete old archive " + archivePath + ": " + cause(errno));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    baseDirectory_ = ABZip.isOpen() ? withoutTrailingSeparator(getZipFolder) : getZipFolder;
    log("BaseDirectory : " + baseDirectory_);

    ABZip.close();  // writes out the archive of the earlier call
    requireFolder(baseDirectory_);
    ABZip.open(archivePath);
    log("Zip filename : " + archivePath);

    // The entry takes the bare name; the data comes from the file the export wrote (a
    // path as passed, a bare name from the folder), never from an older file of the same
    // name elsewhere. The process's current folder is left alone.
    const std::string name = text::fileNamePart(getFileName);
    if (name.empty()) throw ZipError("No file name in " + getFileName);
    ABZip.add(name, text::writtenFilePath(getFileName, getZipFolder.empty() ? std::string("./") : getZipFolder));

    if (getSaveZip) ABZip.close();
}

}  // namespace norva
