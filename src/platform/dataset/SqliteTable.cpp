#include "platform/dataset/SqliteTable.h"

namespace norva {

SqliteTable::~SqliteTable() = default;

std::string SqliteTable::selectSql() const {
    std::string sql = "SELECT * FROM " + quoteName(tableName);
    if (!orderFields.empty()) sql += " ORDER BY " + orderFields;
    return sql;
}

void SqliteTable::doOpen() {
    if (tableName.empty()) fail("No table name is set");
    TableInfo info = readTableInfo(tableName);
    // Without a primary key the rows are located by rowid, read in front of the columns.
    bool rowidRead = info.keyColumns.empty() && !info.rowidName.empty();
    std::string sql = selectSql();
    if (rowidRead) sql.replace(0, 8, "SELECT " + info.rowidName + ", *");
    load(sql, {}, rowidRead);
    setTarget(tableName, info, fieldNames(), rowidRead);
}

}  // namespace norva
