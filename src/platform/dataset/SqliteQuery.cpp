#include "platform/dataset/SqliteQuery.h"

namespace norva {

SqliteQuery::~SqliteQuery() = default;

void SqliteQuery::doOpen() {
    if (sql_.empty()) fail("No SQL statement is set");
    load(sql_, params, false);
    // Editable only when every column is a plain column of one and the same table.
    std::string table;
    for (std::size_t i = 0; i < originTables_.size(); ++i) {
        if (originTables_[i].empty() || originColumns_[i].empty()) return;
        if (table.empty())
            table = originTables_[i];
        else if (table != originTables_[i])
            return;
    }
    if (table.empty()) return;
    setTarget(table, readTableInfo(table), originColumns_, false);
}

int SqliteQuery::execute() {
    if (sql_.empty()) fail("No SQL statement is set");
    return conn().executeValues(sql_, params);
}

}  // namespace norva
