// The parallel deflater: the pieces must join into one stream that any inflater reads back,
// with the CRC-32 of the whole input, across every piece boundary.
#include "TestSupport.h"
#include "platform/zip/ParallelDeflate.h"
#include "platform/zip/ZipError.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>

namespace norva::test {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Builds CSV-like text of exactly size bytes from a fixed seed, so every run sees the same data.
// The rows repeat in shape and give deflate plenty to match. resize may cut the last row in the
// middle.
std::string csvText(std::size_t size) {
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < size) {
        s += std::to_string(100000 + rng() % 900000) + ";Jansen;Utrecht;2024-0" + std::to_string(1 + rng() % 9) + "-1" +
             std::to_string(rng() % 10) + ";" + std::to_string(rng() % 5000) + ",50\r\n";
    }
    s.resize(size);
    return s;
}

// Fixed-seed noise in which deflate finds little to match.
std::string randomBytes(std::size_t size) {
    std::mt19937 rng(11);
    std::string s(size, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// Inflates a raw deflate stream (negative window bits: no zlib header or trailer). It checks that
// the stream ends with a final block and that no input is left after it. A final block in the
// middle of the joined pieces would end inflate early and leave bytes unread.
std::string inflateRaw(const std::string& in) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    std::string out;
    char buf[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        // Keeps what this call produced, including the last call, which returns Z_STREAM_END.
        out.append(buf, sizeof buf - z.avail_out);
    } while (rc == Z_OK);
    EXPECT_EQ(rc, Z_STREAM_END) << "the stream must end with its final block";
    EXPECT_EQ(z.avail_in, 0u) << "nothing may follow the final block";
    inflateEnd(&z);
    return out;
}

// Closes both descriptors when a case ends, also when an ASSERT leaves the test early.
struct Fds {
    int in = -1;
    int out = -1;
    ~Fds() {
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
    }
};

TEST(ParallelDeflate, RoundTripsAcrossPieceBoundaries) {
    struct Case {
        const char* label;
        std::string data;
    };
    // Sizes sit on either side of the 1 MiB piece size and the 32 KiB window named in the labels.
    // That way a piece ends just before, exactly at, or one byte before the end of the input.
    const Case cases[] = {
        {"one byte", "x"},
        {"short text", csvText(1000)},
        {"just under the window", csvText(32767)},
        {"one byte short of a piece", csvText(kMiB - 1)},
        {"exactly one piece", csvText(kMiB)},
        {"one byte over a piece", csvText(kMiB + 1)},
        {"many pieces of text", csvText(7 * kMiB + kMiB / 2)},
        {"many pieces of noise", randomBytes(3 * kMiB + 5)},
    };
    TempDir dir("norva-deflate");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(dir / "in", c.data);
        Fds fds;
        fds.in = ::open((dir / "in").c_str(), O_RDONLY);
        fds.out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fds.in, 0);
        ASSERT_GE(fds.out, 0);

        // Level 6 matches the one-pass comparison below. The last two arguments are the names that
        // error messages use.
        const DeflateResult r = deflateFile(fds.in, fds.out, 6, "in", "out");

        const std::string packed = readFile(dir / "out");
        // The result must report the input length and the bytes actually written. Its CRC-32 must
        // equal zlib's over the whole input, however the input was split.
        EXPECT_EQ(r.size, c.data.size());
        EXPECT_EQ(r.compressedSize, packed.size());
        EXPECT_EQ(r.crc, crc32(0L, reinterpret_cast<const Bytef*>(c.data.data()), static_cast<uInt>(c.data.size())));
        EXPECT_TRUE(inflateRaw(packed) == c.data) << "inflated data differs";
    }
}

TEST(ParallelDeflate, TextShrinksAboutAsMuchAsOnePass) {
    const std::string text = csvText(4 * kMiB);
    // compressBound sizes a buffer that compress2 can always fill. After the call, onePass holds
    // the actual size, which includes the zlib header and trailer that the raw stream lacks.
    uLongf onePass = compressBound(static_cast<uLong>(text.size()));
    std::string buf(onePass, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(buf.data()), &onePass, reinterpret_cast<const Bytef*>(text.data()),
                        static_cast<uLong>(text.size()), 6),
              Z_OK);

    TempDir dir("norva-deflate");
    writeFile(dir / "in", text);
    Fds fds;
    fds.in = ::open((dir / "in").c_str(), O_RDONLY);
    fds.out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const DeflateResult r = deflateFile(fds.in, fds.out, 6, "in", "out");
    // The pieced output may be at most 1% larger than one pass over the same text at the same
    // level.
    EXPECT_LT(static_cast<double>(r.compressedSize), 1.01 * static_cast<double>(onePass));
}

TEST(ParallelDeflate, ReadAndWriteFailuresNameTheirFile) {
    TempDir dir("norva-deflate");
    writeFile(dir / "in", csvText(3 * kMiB));

    {
        SCOPED_TRACE("input cannot be read");
        Fds fds;
        // A directory opens for reading, but read() on it fails with EISDIR. The message must name
        // the input exactly as passed, then add the system error text.
        fds.in = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        fds.out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        try {
            deflateFile(fds.in, fds.out, 6, "/exports/orders.txt", "archive /exports/orders.zip");
            ADD_FAILURE() << "no error raised";
        } catch (const ZipError& e) {
            EXPECT_STREQ(e.what(), "Cannot read /exports/orders.txt: Is a directory");
        }
    }
    {
        SCOPED_TRACE("output cannot be written");
        Fds fds;
        fds.in = ::open((dir / "in").c_str(), O_RDONLY);
        // write() on a descriptor opened read-only fails with EBADF. The message names the output
        // with its "archive" prefix, as passed.
        fds.out = ::open((dir / "in").c_str(), O_RDONLY);  // a descriptor not open for writing
        try {
            deflateFile(fds.in, fds.out, 6, "/exports/orders.txt", "archive /exports/orders.zip");
            ADD_FAILURE() << "no error raised";
        } catch (const ZipError& e) {
            EXPECT_STREQ(e.what(), "Cannot write archive /exports/orders.zip: Bad file descriptor");
        }
    }
}

}  // namespace
}  // namespace norva::test
