#pragma once
// Direct access to SQLite files for tests, through the SQLite C API (independent of
// the program's own dataset layer): run statements, read rows, dump a whole file.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norva::test {

// A value as SQLite returns it as text; nullopt is NULL.
using SqlValue = std::optional<std::string>;
// Column name and value, in column order.
using SqlRow = std::vector<std::pair<std::string, SqlValue>>;

// `row` with the columns given replacing its own and the others added at the end.
SqlRow withColumns(SqlRow row, const SqlRow& columns);

// Runs one or more statements (creating the file when missing).
void sqlExec(const std::filesystem::path& file, const std::string& sql);
// Inserts one row; every value is bound as text (or NULL), so the column's affinity applies.
void sqlInsert(const std::filesystem::path& file, const std::string& table, const SqlRow& row);
// All rows of a query, each value as text or NULL.
std::vector<std::vector<SqlValue>> sqlRows(const std::filesystem::path& file, const std::string& sql);
// The single value of a query that returns one row (fails the test otherwise).
SqlValue sqlValue(const std::filesystem::path& file, const std::string& sql);
// Column names of a table, in order.
std::vector<std::string> sqlColumns(const std::filesystem::path& file, const std::string& table);
// Schema (sqlite_master) and every row of every table with each value's storage type:
// equal dumps mean equal contents.
std::string sqlDump(const std::filesystem::path& file);

}  // namespace norva::test
