#pragma once
// Raw deflate (the data of a method-8 ZIP entry) of a whole file, spread over the CPU cores.
#include <cstdint>
#include <string>

namespace norva {

struct DeflateResult {
    std::uint64_t size = 0;            // bytes read
    std::uint64_t compressedSize = 0;  // bytes written
    std::uint32_t crc = 0;             // CRC-32 of the bytes read
};

// Deflates everything readable from the descriptor `in` into `out` at `level` (1-9) as one
// raw deflate stream and computes its CRC-32. The input is cut into 1 MiB pieces that are
// compressed side by side, each primed with the 32 KiB before it, so the stream does not
// depend on the number of threads and compresses almost as well as a single pass.
// A failed read raises a ZipError "Cannot read <inName>: <cause>", a failed write one
// "Cannot write <outName>: <cause>".
DeflateResult deflateFile(int in, int out, int level, const std::string& inName, const std::string& outName);

}  // namespace norva
