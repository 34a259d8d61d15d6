#include "platform/mysql/MysqlRowStore.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace norva {
namespace {

// Small results stay small; large ones get few blocks. Blocks of the largest
// size are mapped on huge-page bounds and ask for huge pages: a large result
// is otherwise filled at the cost of one page fault per 4 KiB, which takes
// more time than receiving the rows. Pages are still taken only when touched.
constexpr std::size_t kFirstBlock = 16 * 1024;
constexpr std::size_t kLargestBlock = 4 * 1024 * 1024;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
constexpr std::size_t kStride = 64;

// `bytes` (a multiple of kHugePage) starting on a kHugePage bound, or null.
char* mapHugeAligned(std::size_t bytes) {
    void* raw = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    auto* p = reinterpret_cast<char*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(p, bytes, MADV_HUGEPAGE);  // only a hint: without it the block still works
#endif
    return p;
}

// A value's header: its length + 1 in 7-bit groups, low group first; 0 is NULL.
std::size_t headerSize(std::size_t v) {
    std::size_t n = 1;
    while (v >= 0x80) v >>= 7, ++n;
    return n;
}

char* putHeader(char* p, std::size_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<char>(v);
    return p;
}

const char* getHeader(const char* p, std::size_t& v) {
    v = 0;
    for (unsigned shift = 0;; shift += 7) {
        const unsigned char b = static_cast<unsigned char>(*p++);
        v |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return p;
    }
}

}  // namespace

void MysqlRowStore::Memory::operator()(char* p) const {
    if (!p) return;
    if (mapped)
        ::munmap(p, bytes);
    else
        delete[] p;
}

MysqlRowStore::MysqlRowStore(int columns)
    : columns_(std::max(columns, 0)),
      values_(static_cast<std::size_t>(columns_), nullptr),
      lengths_(static_cast<std::size_t>(columns_), 0) {}

char* MysqlRowStore::reserve(std::size_t bytes) {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < bytes) {
        const std::size_t size =
            std::max(bytes, blocks_.empty() ? kFirstBlock : std::min(blocks_.back().capacity * 2, kLargestBlock));
        Block block;
        const bool mapped = size % kHugePage == 0;
        char* data = mapped ? mapHugeAligned(size) : new char[size];
        if (!data) throw std::bad_alloc();
        block.data = std::unique_ptr<char, Memory>(data, Memory{size, mapped});
        block.capacity = size;
        reserved_ += size;
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    char* p = block.data.get() + block.used;
    block.used += bytes;
    return p;
}

void MysqlRowStore::append(const char* const* values, const unsigned long* lengths) {
    std::size_t bytes = 0;
    for (int c = 0; c < columns_; ++c) bytes += values[c] ? headerSize(lengths[c] + std::size_t{1}) + lengths[c] : 1;
    // A row with no columns still needs a byte, so that every row has a place of its own.
    char* p = reserve(std::max<std::size_t>(bytes, 1));
    if (rows_ % kStride == 0)
        every64_.push_back({blocks_.size() - 1, static_cast<std::size_t>(p - blocks_.back().data.get())});
    if (columns_ == 0) *p = 0;
    for (int c = 0; c < columns_; ++c) {
        if (!values[c]) {
            *p++ = 0;
            continue;
        }
        p = putHeader(p, lengths[c] + std::size_t{1});
        if (lengths[c]) std::memcpy(p, values[c], lengths[c]);
        p += lengths[c];
    }
    ++rows_;
}

std::size_t MysqlRowStore::decode(const Block& block, std::size_t at) const {
    const char* p = block.data.get() + at;
    if (columns_ == 0) return at + 1;
    for (std::size_t c = 0; c < values_.size(); ++c) {
        std::size_t header = 0;
        p = getHeader(p, header);
        if (header == 0) {
            values_[c] = nullptr;
            lengths_[c] = 0;
        } else {
            values_[c] = p;
            lengths_[c] = static_cast<unsigned long>(header - 1);
            p += header - 1;
        }
    }
    return static_cast<std::size_t>(p - block.data.get());
}

bool MysqlRowStore::seek(std::size_t row) const {
    if (row >= rows_) return false;
    if (row == row_) return true;
    Position at;
    std::size_t skip = 0;
    if (row_ != static_cast<std::size_t>(-1) && row == row_ + 1) {
        at = {at_.block, next_};
    } else {
        at = every64_[row / kStride];
        skip = row % kStride;
    }
    for (;;) {
        if (at.offset == blocks_[at.block].used) at = {at.block + 1, 0};
        const std::size_t next = decode(blocks_[at.block], at.offset);
        if (skip == 0) {
            row_ = row;
            at_ = at;
            next_ = next;
            return true;
        }
        --skip;
        at.offset = next;
    }
}

}  // namespace norva
