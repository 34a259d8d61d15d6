#pragma once
// An editable SQLite table: "SELECT * FROM <table>[ ORDER BY <orderFields>]",
// rows cached in memory, each posted record written back by one statement.
#include <string>

#include "platform/dataset/SqliteDataset.h"

namespace norva {

class SqliteTable : public SqliteDataset {
public:
    explicit SqliteTable(std::string name = {}) : SqliteDataset(std::move(name)) {}
    SqliteTable(SqliteConnection& conn, std::string table, std::string name = {})
        : SqliteDataset(std::move(name)), tableName(std::move(table)) {
        connection = &conn;
    }
    ~SqliteTable() override;

    std::string tableName;
    // Appended after " ORDER BY " when not empty (column names from the program, not from input).
    std::string orderFields;

    // The statement the table reads with.
    std::string selectSql() const;

protected:
    void doOpen() override;
};

}  // namespace norva
