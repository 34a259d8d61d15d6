#pragma once
// What SQLite tables and queries share: the rows are read at open and cached
// in memory; a posted record is written back by one INSERT, UPDATE or DELETE
// located by the table's primary key, or by rowid when it has none.
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/Dataset.h"
#include "platform/dataset/SqliteConnection.h"

namespace norva {

// The field type of a declared SQLite column type, e.g. "VARCHAR(20)" -> String.
FieldType sqliteFieldType(std::string_view declaredType);
// The length in parentheses of a declared type ("CHAR(100)" -> 100), 0 when none.
int sqliteDeclaredSize(std::string_view declaredType);

class SqliteDataset : public Dataset {
public:
    explicit SqliteDataset(std::string name = {}) : Dataset(std::move(name)) {}
    // The connection the dataset reads through; must outlive the open dataset.
    SqliteConnection* connection = nullptr;

    bool canModify() const override { return !target_.table.empty(); }

protected:
    // Where posted records go: empty table = read-only.
    struct WriteTarget {
        std::string table;
        std::vector<std::string> columns;  // the column of each field
        std::vector<int> keyFields;        // fields of the primary key
        bool byRowid = false;              // no primary key: rows located by rowid
        std::string rowidName;             // rowid alias; empty when the table has no rowid
    };

    // The columns of a table as PRAGMA table_info gives them.
    struct TableInfo {
        std::vector<std::string> columns;
        std::vector<std::string> keyColumns;  // primary key, in key order
        std::string rowidName;                // a usable rowid alias; empty when the table has no rowid
    };
    TableInfo readTableInfo(const std::string& table);

    // Runs `sql` with `params`, then defines the fields and replaces the rows;
    // on failure the rows stay as they were. hiddenRowid: the first result
    // column is the rowid, not a field.
    void load(const std::string& sql, const std::vector<Value>& params, bool hiddenRowid);
    // Makes posted records go to `table`; `columns` is the table column of each
    // field. Returns false (read-only) when the rows cannot be located.
    bool setTarget(const std::string& table, const TableInfo& info, const std::vector<std::string>& columns,
                   bool rowidRead);
    SqliteConnection& conn() const;

    void doClose() override;
    void doRefresh() override { doOpen(); }
    int rowCount() const override { return static_cast<int>(rows_.size()); }
    Value rowValue(int row, int field) const override { return rows_[row][field]; }
    bool rowIsNull(int row, int field) const override { return isNull(rows_[row][field]); }
    std::string rowText(int row, int field) const override;
    int writeRecord(bool inserting, int row, const std::vector<Value>& values,
                    const std::vector<bool>& changed) override;
    void deleteRecord(int row) override;

    static std::string quoteName(std::string_view name);

    WriteTarget target_;
    std::vector<std::vector<Value>> rows_;
    std::vector<std::int64_t> rowids_;  // filled when the rowid was read in front
    // Table and column each result column comes from ("" for expressions).
    std::vector<std::string> originTables_, originColumns_;

private:
    std::string keyCondition(int row, const std::vector<Value>& values, std::vector<Value>& params) const;
    bool reread(const std::string& where, const std::vector<Value>& params, std::vector<Value>& row);
    int changedRows(const std::string& sql, const std::vector<Value>& params, const std::vector<FieldType>& types);
};

}  // namespace norva
