#pragma once
// The main window's archive component ABZip with its routine CreateZipFile: puts one exported
// file into an archive in a folder, optionally starting the archive afresh and optionally
// writing and closing it; every step is logged through put_memo_info.
#include "platform/zip/ZipArchive.h"

#include <functional>
#include <string>

namespace norva {

class ZipPacker {
public:
    using Log = std::function<void(const std::string&)>;

    explicit ZipPacker(Log put_memo_info);

    // getFileName: the file to add, stored under its name part (after the last "/" or "\";
    //   a colon is part of the name). A path is read where it points, a bare name from
    //   getZipFolder.
    // getZipFolder: folder of the archive and of the file (ExtractPath, with its trailing "/").
    // getActualZipFilename: archive name; the archive path is getZipFolder + this name.
    // getSaveZip: write and close the archive before returning; otherwise it stays open with
    //   its new entry pending, and the next call writes it out.
    // getDeleteZipFile: first delete a file already at the archive path.
    // Raises ZipError (the message names the file or folder and the cause); after a failure
    // no archive is held open.
    void CreateZipFile(const std::string& getFileName, const std::string& getZipFolder,
                       const std::string& getActualZipFilename, bool getSaveZip, bool getDeleteZipFile);

    // An archive left open by a call with getSaveZip false.
    bool hasOpenArchive() const { return ABZip.isOpen(); }
    // Drops an archive left open without writing its pending entries; its file stays
    // as its last save left it.
    void discardOpenArchive() {
        if (ABZip.isOpen()) ABZip.discard();
    }
    // The base folder as the component last took it (see CreateZipFile's log).
    const std::string& baseDirectory() const { return baseDirectory_; }

private:
    void runSteps(const std::string& getFileName, const std::string& getZipFolder, const std::string& archivePath,
                  bool getSaveZip, bool getDeleteZipFile);

    Log put_memo_info_;
    ZipArchive ABZip;
    std::string baseDirectory_;
};

}  // namespace norva
