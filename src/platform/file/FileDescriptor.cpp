/*
 * UniqueFd owns one descriptor and closes it when replaced or destroyed. openRegularFile opens and
 * fstats the file, and moves the descriptor into the result only for a regular file; any other
 * kind is closed on return.
 */
#include "platform/file/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace norva::file {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// release empties the object before closing, so it owns nothing whatever close returns.
int UniqueFd::close() noexcept { return ::close(release()); }

RegularFile openRegularFile(const std::filesystem::path& path) {
    RegularFile file;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        file.error = errno;
        return file;
    }
    if (::fstat(fd.get(), &file.info) != 0) {
        file.error = errno;
        return file;
    }
    if (S_ISDIR(file.info.st_mode)) {
        file.error = EISDIR;
        return file;
    }
    if (S_ISREG(file.info.st_mode)) file.fd = std::move(fd);
    return file;
}

}  // namespace norva::file
