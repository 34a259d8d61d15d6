/*
 * Ensures the settings file exists by writing the default eight lines when it is missing, then
 * reads it back whole and takes the value lines in order. Every open, write, read or close that
 * fails is raised as an InOutError with a code and text from the errno mapping.
 */
#include "app/MyIpFile.h"

#include "platform/file/FileDescriptor.h"
#include "platform/text/CodePage.h"
#include "platform/text/TextLines.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norva {

namespace {

// errno to the runtime's I/O error codes and texts.
InOutError ioError(int err, bool creating) {
    // ENOENT means "path not found" only when creating, since reading a missing file is "file not
    // found". Any errno without a case keeps its own number as the code.
    switch (err) {
    case ENOENT:
        // Creating in a folder that does not exist is "path not found".
        return creating ? InOutError(3, "Invalid filename") : InOutError(2, "File not found");
    case ENOTDIR:
    case ENAMETOOLONG:
        return InOutError(3, "Invalid filename");
    case EMFILE:
    case ENFILE:
        return InOutError(4, "Too many open files");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return InOutError(5, "File access denied");
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return InOutError(101, "Disk full");
    default:
        return InOutError(err, "I/O error " + std::to_string(err));
    }
}

// A folder at the path counts as no file, so writeDefault tries to open it and fails.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void writeDefault(const std::string& path) {
    file::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid()) throw ioError(errno, true);
    const std::string& bytes = myIpDefaultContent();
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from `done`; an interrupted call
    // is retried.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ioError(errno, true);
        }
        done += static_cast<std::size_t>(n);
    }
    // The close result is checked, so a failing close is raised too.
    if (fd.close() != 0) throw ioError(errno, true);
}

std::string readAll(const std::string& path) {
    file::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) throw ioError(errno, false);
    std::string bytes;
    char buf[4096];
    // A read of 0 bytes is end of file.
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ioError(errno, false);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    if (fd.close() != 0) throw ioError(errno, false);
    return bytes;
}

}  // namespace

const std::string& myIpDefaultContent() {
    static const std::string content =
        "#Database Name\r\nbackend\r\n#Server IP\r\nLocalhost\r\n#Port No\r\n3306\r\n#Auto\r\n0\r\n";
    return content;
}

MyIpSettings readOrCreateMyIp(const std::string& path) {
    if (!fileExists(path)) writeDefault(path);

    text::TextLines lines(readAll(path), text::TextLines::CtrlZ::EndsText);
    MyIpSettings s;
    // Each odd line is a "#" heading, read and dropped; the value is the line after it, as in the
    // default content.
    lines.next();
    s.databaseName = text::cp1252ToUtf8(lines.next());
    lines.next();
    s.server = text::cp1252ToUtf8(lines.next());
    lines.next();
    s.port = text::cp1252ToUtf8(lines.next());
    lines.next();
    s.autoFlag = text::cp1252ToUtf8(lines.next());
    return s;
}

}  // namespace norva
