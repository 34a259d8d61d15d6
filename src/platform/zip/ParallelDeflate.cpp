#include "platform/zip/ParallelDeflate.h"

#include "platform/zip/ZipError.h"

#include <zlib.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <future>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace norva {
namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 20;
constexpr std::size_t kWindowSize = 32768;  // deflate's back-reference window

std::string cause(int error) { return std::generic_category().message(error); }

// The cores this process may run on (a container or taskset may allow fewer than the machine has).
unsigned usableCores() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

struct Piece {
    std::vector<unsigned char> dictionary;  // up to 32 KiB of input just before this piece
    std::vector<unsigned char> data;
    bool last = false;
};

struct PackedPiece {
    std::vector<unsigned char> bytes;
    uLong crc = 0;
    std::size_t size = 0;
};

// A non-last piece ends with a sync flush (byte-aligned, not final), the last one with the
// final block, so the pieces written one after the other form a single valid stream.
PackedPiece packPiece(const Piece& piece, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    struct End {
        z_stream* z;
        ~End() { deflateEnd(z); }
    } end{&z};
    if (!piece.dictionary.empty())
        deflateSetDictionary(&z, piece.dictionary.data(), static_cast<uInt>(piece.dictionary.size()));

    PackedPiece out;
    out.size = piece.data.size();
    out.crc = crc32(0L, piece.data.data(), static_cast<uInt>(piece.data.size()));
    out.bytes.resize(deflateBound(&z, static_cast<uLong>(piece.data.size())) + 16);
    z.next_in = const_cast<Bytef*>(piece.data.data());
    z.avail_in = static_cast<uInt>(piece.data.size());
    const int flush = piece.last ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t written = 0;
    for (;;) {
        z.next_out = out.bytes.data() + written;
        z.avail_out = static_cast<uInt>(out.bytes.size() - written);
        const int rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate: inconsistent stream state");
        written = out.bytes.size() - z.avail_out;
        const bool done = piece.last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0);
        if (done) break;
        out.bytes.resize(out.bytes.size() * 2);
    }
    out.bytes.resize(written);
    return out;
}

// Fills `buf` with up to one piece; returns the number of bytes read (0 at the end).
std::size_t readPiece(int fd, std::vector<unsigned char>& buf, const std::string& name) {
    buf.resize(kPieceSize);
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ZipError("Cannot read " + name + ": " + cause(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    buf.resize(got);
    return got;
}

void writeAll(int fd, const unsigned char* data, std::size_t size, const std::string& name) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ZipError("Cannot write " + name + ": " + cause(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

DeflateResult deflateFile(int in, int out, int level, const std::string& inName, const std::string& outName) {
    const unsigned threads = std::clamp(usableCores(), 1u, 8u);
    const std::size_t inFlight = 2 * std::size_t{threads};  // bounds memory to a few MiB per thread

    DeflateResult result;
    std::deque<std::future<PackedPiece>> running;
    auto writeOldest = [&] {
        const PackedPiece packed = running.front().get();
        running.pop_front();
        writeAll(out, packed.bytes.data(), packed.bytes.size(), outName);
        result.crc =
            static_cast<std::uint32_t>(crc32_combine(result.crc, packed.crc, static_cast<z_off_t>(packed.size)));
        result.size += packed.size;
        result.compressedSize += packed.bytes.size();
    };

    std::vector<unsigned char> current;
    std::vector<unsigned char> next;
    std::vector<unsigned char> dictionary;
    readPiece(in, current, inName);
    for (;;) {
        const bool last = readPiece(in, next, inName) == 0;  // read ahead to know the final piece
        Piece piece{std::move(dictionary), std::move(current), last};
        const std::size_t keep = std::min(kWindowSize, piece.data.size());
        dictionary.assign(piece.data.end() - static_cast<std::ptrdiff_t>(keep), piece.data.end());
        running.push_back(
            std::async(std::launch::async, [p = std::move(piece), level] { return packPiece(p, level); }));
        if (running.size() >= inFlight) writeOldest();
        if (last) break;
        current = std::move(next);
        next = {};
    }
    while (!running.empty()) writeOldest();
    return result;
}

}  // namespace norva
