#pragma once
// The rows of a query result, held compactly: every value's bytes one after
// the other in a few large blocks, each value led by its length (one byte up
// to 126 bytes) that also marks NULL. A row costs its text plus about a byte
// per column, instead of the client library's row structs, pointer arrays and
// terminators. Rows are read back through a cursor: the next row in a walk at
// once, any other row from a position kept for every 64th row.
#include <cstddef>
#include <memory>
#include <vector>

namespace norva {

class MysqlRowStore {
public:
    explicit MysqlRowStore(int columns);

    int columnCount() const { return columns_; }
    std::size_t rowCount() const { return rows_; }

    // Appends one row of columnCount() values; a null pointer is NULL.
    void append(const char* const* values, const unsigned long* lengths);

    // Makes `row` the cursor's row; false when there is no such row.
    bool seek(std::size_t row) const;
    // The cursor row's value in `column`: null for NULL (and before any seek).
    const char* value(int column) const { return values_[static_cast<std::size_t>(column)]; }
    unsigned long length(int column) const { return lengths_[static_cast<std::size_t>(column)]; }

    // Bytes the blocks take, used or not.
    std::size_t reservedBytes() const { return reserved_; }

private:
    // Large blocks are mapped on their own, so that they can ask for huge pages.
    struct Memory {
        Memory() noexcept : bytes(0), mapped(false) {}
        Memory(std::size_t size, bool isMapped) noexcept : bytes(size), mapped(isMapped) {}
        void operator()(char* p) const;
        std::size_t bytes;
        bool mapped;
    };
    struct Block {
        std::unique_ptr<char, Memory> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    struct Position {
        std::size_t block = 0;
        std::size_t offset = 0;
    };

    char* reserve(std::size_t bytes);
    // Reads the row starting at `at` into the cursor and returns where the next row starts.
    std::size_t decode(const Block& block, std::size_t at) const;

    int columns_;
    std::size_t rows_ = 0;
    std::size_t reserved_ = 0;
    std::vector<Block> blocks_;
    std::vector<Position> every64_;  // where rows 0, 64, 128, ... start

    // The cursor.
    mutable std::size_t row_ = static_cast<std::size_t>(-1);
    mutable Position at_;           // where the cursor row starts
    mutable std::size_t next_ = 0;  // where the row after it starts, in the same block
    mutable std::vector<const char*> values_;
    mutable std::vector<unsigned long> lengths_;
};

}  // namespace norva
