#pragma once
// The result of one SQLite SELECT, all rows read at open. When every column
// comes straight from one table whose primary key is among them, records can
// be inserted, edited and deleted like those of a table; otherwise read-only.
#include <string>
#include <vector>

#include "platform/dataset/SqliteDataset.h"

namespace norva {

class SqliteQuery : public SqliteDataset {
public:
    explicit SqliteQuery(std::string name = {}) : SqliteDataset(std::move(name)) {}
    SqliteQuery(SqliteConnection& conn, std::string name = {}) : SqliteDataset(std::move(name)) { connection = &conn; }
    ~SqliteQuery() override;

    void setSQL(std::string sql) { sql_ = std::move(sql); }
    const std::string& sql() const { return sql_; }
    // Values bound to the statement's "?" parameters, in order.
    std::vector<Value> params;

    // Runs a statement that returns no rows (the dataset stays closed);
    // returns the number of rows it changed.
    int execute();

protected:
    void doOpen() override;

private:
    std::string sql_;
};

}  // namespace norva
