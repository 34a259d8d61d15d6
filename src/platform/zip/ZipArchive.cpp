/*
 * Keeps one libzip archive open and turns added files into entries only when it is closed. add
 * checks that the file opens as a regular file and that no entry of that name, case ignored, is in
 * the archive or pending. close deflates each pending file into an unnamed scratch file beside the
 * archive and hands libzip that data through a source callback that reports it as already
 * deflated. A file that does not shrink, or is empty, goes in stored from its own descriptor. Any
 * failure during close discards the archive without writing it.
 */
#include "platform/zip/ZipArchive.h"

#include "platform/file/FileDescriptor.h"
#include "platform/text/CaseFold.h"

#include "platform/zip/ParallelDeflate.h"
#include "platform/zip/ZipError.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace norva {
namespace {

// zlib's usual default level, used for every deflated entry.
constexpr int kNormalLevel = 6;

std::string cause(int error) { return std::generic_category().message(error); }

// Turns a libzip error code from zip_open into its text; the string is copied before
// zip_error_fini releases the error object that holds it.
std::string libzipCause(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Names compare with every letter's case ignored: "Überweisung.txt" and "ÜBERWEISUNG.TXT"
// are one entry.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) { return text::sameTextIgnoringCase(a, b); }

// Opens a file to pack and checks that it is a regular file.
file::RegularFile openToPack(const std::filesystem::path& path) {
    file::RegularFile opened = file::openRegularFile(path);
    if (opened.opened()) return opened;
    // openRegularFile reports failure in error: ENOENT becomes "File not found", another errno its
    // cause, and 0 without a descriptor means the path is not a regular file.
    if (opened.error == ENOENT) throw ZipError("File not found: " + path.string());
    if (opened.error != 0) throw ZipError("Cannot read " + path.string() + ": " + cause(opened.error));
    throw ZipError("Cannot read " + path.string() + ": not a regular file");
}

// Scratch space for deflated data, beside the archive: no name, gone when closed.
file::UniqueFd scratchFile(const std::filesystem::path& folder, const std::string& archive) {
    // O_TMPFILE makes an unnamed file in the folder; where the file system refuses it, a named
    // mkostemp file is made and unlinked at once instead.
    file::UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.valid()) return fd;
    std::string name = (folder / ".norva-zip-XXXXXX").string();
    file::UniqueFd named(::mkostemp(name.data(), O_CLOEXEC));
    if (!named.valid()) throw ZipError("Cannot write archive " + archive + ": " + cause(errno));
    ::unlink(name.c_str());
    return named;
}

// Hands libzip data deflated beforehand, so that it copies the data as it is.
struct DeflatedData {
    // Scratch file with the deflated bytes, read with pread at offset, so its file position does
    // not matter.
    file::UniqueFd fd;
    // Sizes and CRC that STAT reports to libzip.
    DeflateResult deflated;
    time_t mtime = 0;
    // Read position in the scratch file; reset on every OPEN, so libzip may read the data more
    // than once.
    zip_uint64_t offset = 0;
    // Last error, handed to libzip on ZIP_SOURCE_ERROR and finished on FREE.
    zip_error_t error{};
};

// libzip's callback for a source over one DeflatedData, which it owns and deletes on FREE.
zip_int64_t deflatedDataSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* d = static_cast<DeflatedData*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        d->offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Never reads past compressedSize: e.g. with 100 bytes, offset 96 and a request of 64,
        // only 4 are read; at the end wanted is 0, pread returns 0 and libzip sees the end of the
        // data.
        const zip_uint64_t wanted = std::min(length, d->deflated.compressedSize - d->offset);
        ssize_t n;
        do {
            n = ::pread(d->fd.get(), data, wanted, static_cast<off_t>(d->offset));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            zip_error_set(&d->error, ZIP_ER_READ, errno);
            return -1;
        }
        // Running out of bytes before compressedSize is an error, since STAT already promised that
        // size.
        if (n == 0 && wanted > 0) {
            zip_error_set(&d->error, ZIP_ER_EOF, 0);
            return -1;
        }
        d->offset += static_cast<zip_uint64_t>(n);
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    // Reports the deflate method with the compressed size and CRC, so libzip takes the bytes as
    // the entry's compressed data.
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &d->error);
        if (!st) return -1;
        zip_stat_init(st);
        st->size = d->deflated.size;
        st->comp_size = d->deflated.compressedSize;
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = d->deflated.crc;
        st->mtime = d->mtime;
        st->encryption_method = ZIP_EM_NONE;
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME |
                    ZIP_STAT_ENCRYPTION_METHOD;
        // Returning the size of the filled struct tells libzip the stat succeeded.
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&d->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&d->error);
        delete d;
        return 0;
    // Only the readable commands are offered, so libzip never asks this source to seek or write.
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
        zip_error_set(&d->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

}  // namespace

// Destruction never writes; pending entries are lost unless close ran first.
ZipArchive::~ZipArchive() { discard(); }

void ZipArchive::open(const std::string& path) {
    // Any archive still open is written first, so a failed write raises here before the new path
    // is touched.
    close();
    struct stat info;
    bool empty = false;
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) throw ZipError("Cannot open archive " + path + ": " + cause(errno));
        // O_EXCL creates the file only if it is still absent; the descriptor closes at the end of
        // this block, leaving a 0-byte file.
        const file::UniqueFd created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!created.valid()) throw ZipError("Cannot create archive " + path + ": " + cause(errno));
        empty = true;
    } else if (S_ISDIR(info.st_mode)) {
        throw ZipError("Cannot open archive " + path + ": " + cause(EISDIR));
    } else {
        empty = info.st_size == 0;
    }
    // libzip refuses a 0-byte file as an archive; it is an empty one, begun afresh.
    int code = ZIP_ER_OK;
    // A non-empty file is opened as it is, so its entries keep their data and order.
    zip_t* archive = zip_open(path.c_str(), empty ? ZIP_TRUNCATE : 0, &code);
    if (!archive) {
        if (code == ZIP_ER_NOZIP) throw ZipError("Not a ZIP archive: " + path);
        throw ZipError("Cannot open archive " + path + ": " + libzipCause(code));
    }
    // Members are set only after a successful open, so a throw leaves the object closed.
    archive_ = archive;
    fileName_ = path;
}

// One pass over the archive's entries and then the pending names, so each add costs a scan of all
// entries.
bool ZipArchive::holds(const std::string& name) const {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // As UTF-8 (a name another tool stored in CP437 is converted), like the names added.
        const char* entry = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        // A name libzip cannot give (null) never matches.
        if (entry && sameNameIgnoringCase(entry, name)) return true;
    }
    for (const auto& p : pending_)
        if (sameNameIgnoringCase(p.name, name)) return true;
    return false;
}

bool ZipArchive::add(const std::string& name, const std::filesystem::path& file) {
    if (!archive_) throw std::logic_error("ZipArchive::add without an open archive");
    // Checks the file now so a missing one fails at add; the result is not kept, and appendPending
    // opens the file again at close.
    openToPack(file);
    // A duplicate records nothing.
    if (holds(name)) return false;
    pending_.push_back({name, file});
    return true;
}

// Builds one libzip source for the entry and adds it; libzip reads the source only when zip_close
// writes the archive.
void ZipArchive::appendPending(const Pending& entry) {
    file::RegularFile opened = openToPack(entry.file);
    file::UniqueFd& in = opened.fd;
    const struct stat& info = opened.info;

    zip_source_t* source = nullptr;
    bool stored = true;
    // An empty file skips deflating and is stored.
    if (info.st_size > 0) {
        auto folder = std::filesystem::path(fileName_).parent_path();
        // A bare archive name has an empty parent; the scratch file then goes in the current
        // folder.
        if (folder.empty()) folder = ".";
        file::UniqueFd scratch = scratchFile(folder, fileName_);
        const DeflateResult deflated =
            deflateFile(in.get(), scratch.get(), kNormalLevel, entry.file.string(), "archive " + fileName_);
        // Deflating counts only when strictly smaller: e.g. 1000 bytes deflated to 1000 are
        // stored.
        if (deflated.compressedSize < deflated.size) {
            auto data = std::make_unique<DeflatedData>();
            data->fd = std::move(scratch);
            data->deflated = deflated;
            data->mtime = info.st_mtime;
            // The source's error is initialised before the callback can set it.
            zip_error_init(&data->error);
            zip_error_t error;
            zip_error_init(&error);
            source = zip_source_function_create(deflatedDataSource, data.get(), &error);
            if (!source) {
                const std::string text = zip_error_strerror(&error);
                zip_error_fini(&error);
                throw ZipError("Cannot write archive " + fileName_ + ": " + text);
            }
            zip_error_fini(&error);
            // Ownership passes to libzip only once the source exists; until then the unique_ptr
            // frees the data on a throw.
            data.release();  // the source frees it
            stored = false;
        }
    }
    if (stored) {
        // Deflating did not pay: the file goes in as it is, read again from the start.
        if (::lseek(in.get(), 0, SEEK_SET) != 0)
            throw ZipError("Cannot read " + entry.file.string() + ": " + cause(errno));
        FILE* f = ::fdopen(in.get(), "rb");
        if (!f) throw ZipError("Cannot read " + entry.file.string() + ": " + cause(errno));
        // The FILE now owns the descriptor, so the UniqueFd lets go of it; on failure fclose
        // closes it.
        in.release();
        zip_error_t error;
        zip_error_init(&error);
        // Start 0 and length -1 take the whole file.
        source = zip_source_filep_create(f, 0, -1, &error);
        if (!source) {
            std::fclose(f);
            const std::string text = zip_error_strerror(&error);
            zip_error_fini(&error);
            throw ZipError("Cannot read " + entry.file.string() + ": " + text);
        }
        zip_error_fini(&error);
    }

    // libzip guesses the name's encoding, as holds does when reading names.
    const zip_int64_t index = zip_file_add(archive_, entry.name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        // A source that zip_file_add refused is still ours to free; for a deflated entry this also
        // frees its DeflatedData.
        zip_source_free(source);
        throw ZipError("Cannot add " + entry.file.string() + " to archive " + fileName_ + ": " +
                       zip_strerror(archive_));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    // Unix mode in the upper 16 bits: e.g. mode 0644 gives (0100000 | 0644) << 16 = 0x81A40000;
    // 07777 keeps the setuid, setgid and sticky bits too.
    const zip_uint32_t attributes = static_cast<zip_uint32_t>(S_IFREG | (info.st_mode & 07777)) << 16;
    // A stored entry needs ZIP_CM_STORE set, or libzip would compress the file itself; every entry
    // takes the file's modification time.
    if ((stored && zip_set_file_compression(archive_, i, ZIP_CM_STORE, 0) != 0) ||
        zip_file_set_external_attributes(archive_, i, 0, ZIP_OPSYS_UNIX, attributes) != 0 ||
        zip_file_set_mtime(archive_, i, info.st_mtime, 0) != 0)
        throw ZipError("Cannot add " + entry.file.string() + " to archive " + fileName_ + ": " +
                       zip_strerror(archive_));
}

void ZipArchive::close() {
    if (!archive_) return;
    try {
        // Every pending file becomes a source before zip_close reads them all and writes the whole
        // archive.
        for (const auto& entry : pending_) appendPending(entry);
        if (zip_get_num_entries(archive_, 0) == 0) {
            discard();  // libzip would delete the file of an archive without entries
            return;
        }
        if (zip_close(archive_) != 0)
            throw ZipError("Cannot write archive " + fileName_ + ": " + zip_strerror(archive_));
    } catch (...) {
        discard();
        throw;
    }
    // zip_close has freed the archive, so only the members are reset here, not passed to
    // zip_discard.
    archive_ = nullptr;
    fileName_.clear();
    pending_.clear();
}

// Pending entries are dropped; on a closed object only the members are cleared.
void ZipArchive::discard() {
    if (archive_) zip_discard(archive_);
    archive_ = nullptr;
    fileName_.clear();
    pending_.clear();
}

}  // namespace norva
