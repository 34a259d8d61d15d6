// The descriptor owner and the opening of regular files, on real files, folders and
// pipes in a folder of the test's own.
#include "platform/file/FileDescriptor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace norva::file {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// How many descriptors of this process are open on path.
int openDescriptors(const fs::path& path) {
    // Reads every link in /proc/self/fd and compares its target with path. With the error_code
    // overloads, a missing listing counts zero, and a link that fails to read yields an empty
    // path, which never matches, so nothing throws.
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code gone;
        if (fs::read_symlink(entry.path(), gone) == path) ++count;
    }
    return count;
}

// F_GETFD returns -1 for a number that is not an open descriptor.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Each case builds one kind of entry at dir/plain/x. A pipe is expected back unopened with error 0
// and no descriptor left behind, and every case must leave nothing open once fd is reset.
TEST(OpenRegularFile, OpensOnlyARegularFileAndKeepsNothingOpenOtherwise) {
    const struct {
        const char* label;
        std::function<void(const fs::path&)> make;
        bool opened;
        int error;
        off_t size;
    } cases[] = {
        {"regular file", [](const fs::path& p) { writeFile(p, "abc"); }, true, 0, 3},
        {"empty file", [](const fs::path& p) { writeFile(p, ""); }, true, 0, 0},
        {"link to a regular file",
         [](const fs::path& p) {
             writeFile(p.string() + ".target", "linked");
             fs::create_symlink(p.string() + ".target", p);
         },
         true, 0, 6},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, false, EISDIR, 0},
        {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false, 0, 0},
        {"missing", [](const fs::path&) {}, false, ENOENT, 0},
        {"below a file",
         [](const fs::path& p) {
             // Replaces the plain folder with a file, so x sits below a file and the open must
             // fail with ENOTDIR.
             fs::remove(p.parent_path());
             writeFile(p.parent_path(), "x");
         },
         false, ENOTDIR, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir("norva-file");
        const fs::path path = dir / "plain" / "x";
        fs::create_directory(path.parent_path());
        c.make(path);

        RegularFile file = openRegularFile(path);

        EXPECT_EQ(file.opened(), c.opened);
        EXPECT_EQ(file.error, c.error);
        if (c.opened) {
            EXPECT_EQ(file.info.st_size, c.size);
            EXPECT_TRUE(S_ISREG(file.info.st_mode));
            EXPECT_NE(::fcntl(file.fd.get(), F_GETFD) & FD_CLOEXEC, 0);
        }
        // The /proc links show resolved targets, so an opened symlink is counted under its target.
        // canonical is used only for opened cases because it throws on a path that does not exist.
        const fs::path held = c.opened ? fs::canonical(path) : path;
        EXPECT_EQ(openDescriptors(held), c.opened ? 1 : 0);
        file.fd.reset();
        EXPECT_EQ(openDescriptors(held), 0);
    }
}

TEST(UniqueFd, ClosesWhatItOwnsAndHandsOverWhatItReleases) {
    TempDir dir("norva-file");
    writeFile(dir / "x", "x");
    const auto open = [&] { return ::open((dir / "x").c_str(), O_RDONLY | O_CLOEXEC); };

    int fd = open();
    { const UniqueFd owner(fd); }
    EXPECT_FALSE(isOpen(fd)) << "closed when its owner goes";

    fd = open();
    {
        UniqueFd owner(fd);
        // release returns the same number and empties the owner, so the owner's destructor must
        // not close it.
        EXPECT_EQ(owner.release(), fd);
        EXPECT_FALSE(owner.valid());
    }
    EXPECT_TRUE(isOpen(fd)) << "released: left open for its new owner";
    ::close(fd);

    const int first = open();
    const int second = open();
    {
        UniqueFd owner(first);
        owner = UniqueFd(second);
        EXPECT_FALSE(isOpen(first)) << "the one held before a move is closed";
        EXPECT_EQ(owner.get(), second);
        // Move construction leaves owner invalid, and only taker closes second when the scope
        // ends.
        UniqueFd taker(std::move(owner));
        EXPECT_FALSE(owner.valid());
        EXPECT_EQ(taker.get(), second);
    }
    EXPECT_FALSE(isOpen(second));

    // A failing close is reported, not swallowed.
    fd = open();
    UniqueFd owner(fd);
    EXPECT_EQ(owner.close(), 0);
    EXPECT_FALSE(owner.valid());
    EXPECT_FALSE(isOpen(fd));
    owner = UniqueFd(open());
    ::close(owner.get());
    errno = 0;
    // The descriptor was closed outside the owner, so its own close fails. The -1 and EBADF must
    // reach the caller, and the owner still ends up invalid.
    EXPECT_EQ(owner.close(), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(owner.valid());
}

}  // namespace
}  // namespace norva::file
