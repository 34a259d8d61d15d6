#include "platform/mysql/MysqlRowStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace norva {
namespace {

using Row = std::vector<std::optional<std::string>>;

void append(MysqlRowStore& store, const Row& row) {
    std::vector<const char*> values;
    std::vector<unsigned long> lengths;
    for (const auto& v : row) {
        values.push_back(v ? v->data() : nullptr);
        lengths.push_back(v ? static_cast<unsigned long>(v->size()) : 0);
    }
    store.append(values.data(), lengths.data());
}

Row read(const MysqlRowStore& store, std::size_t row) {
    EXPECT_TRUE(store.seek(row)) << row;
    Row out;
    for (int c = 0; c < store.columnCount(); ++c) {
        if (store.value(c))
            out.emplace_back(std::string(store.value(c), store.length(c)));
        else
            out.emplace_back(std::nullopt);
    }
    return out;
}

std::string bytes(std::size_t n, char first) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + static_cast<char>(i * 7));
    return s;
}

struct ValueCase {
    const char* name;
    std::optional<std::string> value;
};

// Lengths on both sides of each header size, bytes of every kind, and values
// larger than any block.
const ValueCase kValues[] = {
    {"NULL", std::nullopt},
    {"empty text", std::string()},
    {"one byte", std::string("x")},
    {"NUL and high bytes", std::string("\0\x80\xFF\xE9;\t\r\n", 8)},
    {"126 bytes", bytes(126, 'a')},
    {"127 bytes", bytes(127, 'b')},
    {"128 bytes", bytes(128, 'c')},
    {"16382 bytes", bytes(16382, 'd')},
    {"16383 bytes", bytes(16383, 'e')},
    {"16384 bytes", bytes(16384, 'f')},
    {"larger than a block", bytes(5 * 1024 * 1024 + 3, 'g')},
};

TEST(MysqlRowStore, EveryValueReadsBackAsStoredBesideItsNeighbours) {
    // Each value between an empty text and a NULL, so that a wrong length
    // shows in the neighbours too.
    MysqlRowStore store(4);
    for (const auto& c : kValues) append(store, {std::string(), c.value, std::nullopt, std::string("end")});
    ASSERT_EQ(store.rowCount(), std::size(kValues));
    for (std::size_t i = 0; i < std::size(kValues); ++i) {
        const ValueCase& c = kValues[i];
        SCOPED_TRACE(c.name);
        const Row row = read(store, i);
        EXPECT_EQ(row[0], std::string());
        ASSERT_EQ(row[1].has_value(), c.value.has_value());
        if (c.value) {
            EXPECT_TRUE(*row[1] == *c.value) << row[1]->size();
        }
        EXPECT_EQ(row[2], std::nullopt);
        EXPECT_EQ(row[3], std::string("end"));
    }
}

// Rows of varying sizes over many blocks: row r has its number, a text of
// r % 300 bytes and a NULL on every seventh row.
Row numbered(std::size_t r) {
    Row row{std::to_string(r), bytes(r % 300, static_cast<char>('A' + r % 26))};
    row.push_back(r % 7 == 0 ? std::nullopt : std::optional<std::string>("v" + std::to_string(r)));
    return row;
}

class ManyRows : public ::testing::Test {
protected:
    static constexpr std::size_t kRows = 60000;  // about 9 MB: several blocks
    void SetUp() override {
        for (std::size_t r = 0; r < kRows; ++r) append(store, numbered(r));
    }
    MysqlRowStore store{3};
};

TEST_F(ManyRows, AWalkForwardReadsEveryRow) {
    ASSERT_EQ(store.rowCount(), kRows);
    for (std::size_t r = 0; r < kRows; ++r) ASSERT_EQ(read(store, r), numbered(r)) << r;
    EXPECT_FALSE(store.seek(kRows));
    // Back to the first row after the walk.
    EXPECT_EQ(read(store, 0), numbered(0));
}

TEST_F(ManyRows, AnyRowReadsInAnyOrder) {
    const std::size_t rows[] = {kRows - 1, 0, 63, 64, 65, 127, 128, 1, 0, 30000, 29999, 30001, kRows - 64, kRows - 2};
    for (const std::size_t r : rows) EXPECT_EQ(read(store, r), numbered(r)) << r;
    for (std::size_t r = kRows; r-- > kRows - 200;) ASSERT_EQ(read(store, r), numbered(r)) << r;
}

TEST(MysqlRowStore, NoRowsAndMissingRows) {
    MysqlRowStore store(2);
    EXPECT_EQ(store.rowCount(), 0u);
    EXPECT_FALSE(store.seek(0));
    EXPECT_EQ(store.value(0), nullptr);
    append(store, {std::string("a"), std::nullopt});
    EXPECT_FALSE(store.seek(1));
    EXPECT_EQ(read(store, 0), (Row{std::string("a"), std::nullopt}));
}

}  // namespace
}  // namespace norva
