#pragma once
// One ZIP archive held open between calls, on libzip. Entries already in the file keep their
// data and order; added files wait as pending entries and are read, compressed and appended
// when the archive is closed, which writes the whole archive anew and replaces the file.
#include <filesystem>
#include <string>
#include <vector>

struct zip;

namespace norva {

class ZipArchive {
public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool isOpen() const { return archive_ != nullptr; }
    const std::string& fileName() const { return fileName_; }

    // Closes an archive still open (writing it), then opens the one at `path` to append to it.
    // A 0-byte file is an empty archive; without a file an empty file is created at once.
    // Raises ZipError for a file that is not a ZIP archive or cannot be created.
    void open(const std::string& path);

    // Adds `file` as the entry `name`. Returns false, adding nothing, when an entry of that name,
    // letter case ignored, is in the archive or pending already. Raises ZipError when the file
    // is missing or cannot be read.
    bool add(const std::string& name, const std::filesystem::path& file);

    // Writes the pending entries and releases the archive. Each file is deflated at normal
    // level, or stored where deflating does not make it smaller; an empty file is stored.
    // An archive without any entry is not written, so its file stays as it is. On a failure the
    // archive is released, its file left as it was, and ZipError raised.
    void close();

    // Releases the archive without writing the pending entries.
    void discard();

private:
    struct Pending {
        std::string name;
        std::filesystem::path file;
    };
    bool holds(const std::string& name) const;
    void appendPending(const Pending& entry);

    zip* archive_ = nullptr;
    std::string fileName_;
    std::vector<Pending> pending_;
};

}  // namespace norva
