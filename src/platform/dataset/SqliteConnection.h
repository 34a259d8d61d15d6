#pragma once
// A connection to one SQLite database file, on the SQLite C API. Every
// statement commits by itself unless begin() started a transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dataset/Dataset.h"

struct sqlite3;
struct sqlite3_stmt;

namespace norva {

class SqliteConnection {
public:
    SqliteConnection() = default;
    explicit SqliteConnection(std::string databasePath) : database(std::move(databasePath)) {}
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Path of the database file.
    std::string database;
    // When set, a missing file is created on open; otherwise a missing file is an error.
    bool forceCreate = false;

    // Opens the file (also done by the first statement when not open).
    // A missing file raises "Database file \"<path>\" does not exist".
    void open();
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Runs one statement with optional text parameters (std::nullopt binds
    // NULL); returns the number of rows it changed. The engine's message is
    // passed on when it fails.
    int execute(const std::string& sql, const std::vector<std::optional<std::string>>& params = {});
    // The same with typed values.
    int executeValues(const std::string& sql, const std::vector<Value>& params);

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    std::int64_t lastInsertRowid() const;
    // The open handle, opening the file first when needed.
    sqlite3* handle();

private:
    sqlite3* db_ = nullptr;
};

// One prepared statement; finalized by the destructor.
class SqliteStatement {
public:
    // Prepares exactly one statement; text after it other than blanks and
    // comments raises.
    SqliteStatement(SqliteConnection& connection, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // 1-based parameter index. Text of a Blob field is bound as a blob.
    void bind(int index, const Value& value, FieldType type = FieldType::Unknown);
    // One step: true when a row is available, false when done; raises on error.
    bool step();
    void reset();

    int columnCount() const;
    std::string columnName(int column) const;
    std::string columnDeclaredType(int column) const;  // "" for expressions
    std::string columnTableName(int column) const;     // "" for expressions
    std::string columnOriginName(int column) const;    // "" for expressions
    // The stored value: INTEGER as int64, REAL as double, TEXT and BLOB as string.
    Value columnValue(int column) const;

private:
    SqliteConnection& connection_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace norva
