#pragma once
// A read-only MySQL query. Opening runs the SQL text and reads every row as the
// server streams it (mysql_use_result) into a compact store of our own: the
// row count is exact and the cursor can go back to the first row, while a row
// takes little more memory than its text. Values are read from the store
// directly, so walking a large result costs no copies.
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/Dataset.h"
#include "platform/mysql/MysqlConnection.h"
#include "platform/mysql/MysqlRowStore.h"
#include "platform/mysql/MysqlValueText.h"

namespace norva {

class MysqlQuery : public Dataset {
public:
    explicit MysqlQuery(std::string name = {});
    MysqlQuery(MysqlConnection& conn, std::string name = {});
    ~MysqlQuery() override;

    // The session the query runs on; connected by open() when it is not.
    MysqlConnection* connection = nullptr;
    // How messages name the query's rows, such as "the pending query"; the
    // component name when empty.
    std::string rowsOf;

    // SQL text in UTF-8; sent in Windows-1252.
    void setSQL(std::string sql) { sql_ = std::move(sql); }
    const std::string& sql() const { return sql_; }

    // Runs the SQL text as a statement without rows (the query is closed first
    // and stays closed): every statement of it, every result drained.
    void execute();

    // Column metadata of the open result.
    // The column name as the server sent it (Windows-1252 bytes).
    const std::string& rawFieldName(int column) const;
    const MysqlColumnType& columnType(int column) const;
    bool isBoolean(int column) const { return columnType(column).isBoolean(); }

    // Appends the text of the current row's value in `column` (Windows-1252
    // bytes): nothing for NULL, a zero date or a dataset without rows.
    void appendValueText(int column, std::string& out) const;
    // The value's bytes as the server sent them; false for NULL or no row.
    bool rawValue(int column, const char*& data, unsigned long& length) const;

protected:
    void doOpen() override;
    void doClose() override;
    int rowCount() const override;
    Value rowValue(int row, int field) const override;
    bool rowIsNull(int row, int field) const override;
    std::string rowText(int row, int field) const override;

private:
    struct Result;
    // Points the row cache at `row`; false when it has no row of that number.
    bool seek(int row) const;
    int currentRow() const;

    std::string sql_;
    std::unique_ptr<Result> result_;
    std::vector<std::string> rawNames_;
    std::vector<MysqlColumnType> types_;
    std::vector<MysqlValueKind> kinds_;
};

}  // namespace norva
