#pragma once
// The one owner of a POSIX file descriptor, and the one way to open a file that
// must be a regular file (a file to pack or to upload).
#include <filesystem>

#include <sys/stat.h>

namespace norva::file {

// Owns an open file descriptor and closes it when it goes; -1 owns nothing.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor over without closing it.
    int release() noexcept;
    // Closes the descriptor, if any, and ignores how the close went.
    void reset() noexcept;
    // Closes now and returns close()'s result, so that a failing close (a write
    // that the disk refused at last) can be reported; errno says why.
    int close() noexcept;

private:
    int fd_ = -1;
};

// A file opened for reading only when it is a regular file.
struct RegularFile {
    UniqueFd fd;          // open, or not valid when the file was refused
    struct stat info {};  // of the open file
    // Why the file was refused: errno of open or fstat, EISDIR for a folder, or 0
    // for another kind of file (a pipe, a device).
    int error = 0;

    bool opened() const { return fd.valid(); }
};

// Opens path read-only. O_NONBLOCK, so that a pipe of that name cannot hang the
// caller; it is refused, like a folder or a device.
RegularFile openRegularFile(const std::filesystem::path& path);

}  // namespace norva::file
