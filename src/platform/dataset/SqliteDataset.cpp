/*
 * Turns declared SQLite column types into field types and sizes, and keeps a table's or a query's
 * rows in memory. readTableInfo reads a table's columns, its primary key order and a usable rowid
 * alias. load runs the statement, replaces the fields and rows, and clears the write target, so
 * setTarget must follow it to make the dataset writable. writeRecord and deleteRecord each build
 * one statement and run it through changedRows, which inside a savepoint insists on exactly one
 * changed row. They then update the cached rows, rereading written rows so the cache holds what
 * the engine stored.
 */
#include "platform/dataset/SqliteDataset.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace norva {

namespace {

// Upper case, blanks collapsed, and the part in parentheses set apart.
void splitDeclaredType(std::string_view declared, std::string& base, bool& hasLength) {
    // Leading blanks never set blank while upper is still empty, and a space is added only before
    // a following character, so trailing blanks vanish: " unsigned   big int (8)" gives "UNSIGNED
    // BIG INT" with hasLength true. With no parenthesis, substr takes the whole text.
    std::string upper;
    bool blank = false;
    std::size_t paren = declared.find('(');
    hasLength = paren != std::string_view::npos;
    for (char c : declared.substr(0, paren)) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = !upper.empty();
            continue;
        }
        if (blank) upper += ' ';
        blank = false;
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    base = upper;
}

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

}  // namespace

// The order of the tests matters: the exact BIGINT and SMALLINT spellings come before the general
// "INT" test, so "MEDIUMINT" gives Integer but "INT8" gives Largeint. "VARCHAR(20)" gives String
// while "VARCHAR" without a length gives WideMemo, and "DOUBLE PRECISION" gives Float.
FieldType sqliteFieldType(std::string_view declaredType) {
    std::string t;
    bool hasLength = false;
    splitDeclaredType(declaredType, t, hasLength);
    if (t.empty()) return FieldType::WideMemo;
    for (const char* big : {"BIGINT", "BIG INT", "UNSIGNED BIG INT", "UNSIGNED BIGINT", "INT8", "INT64"})
        if (t == big) return FieldType::Largeint;
    for (const char* small : {"SMALLINT", "SMALL INT", "TINYINT", "TINY INT", "INT2"})
        if (t == small) return FieldType::Smallint;
    if (startsWith(t, "BOOL")) return FieldType::Boolean;
    if (contains(t, "INT")) return FieldType::Integer;
    if (startsWith(t, "REAL") || startsWith(t, "FLOAT") || startsWith(t, "DOUBLE") || t == "NUMERIC" ||
        t == "DECIMAL" || t == "NUMBER")
        return FieldType::Float;
    if (contains(t, "CHAR")) return hasLength ? FieldType::String : FieldType::WideMemo;
    if (t == "DATE") return FieldType::Date;
    if (t == "TIME") return FieldType::Time;
    if (t == "DATETIME" || t == "TIMESTAMP") return FieldType::DateTime;
    if (startsWith(t, "TEXT") || startsWith(t, "CLOB")) return FieldType::WideMemo;
    if (startsWith(t, "BLOB")) return FieldType::Blob;
    if (t == "MONEY") return FieldType::Currency;
    if (t == "BINARY") return FieldType::Bytes;
    if (t == "VARBINARY") return FieldType::VarBytes;
    return FieldType::WideMemo;
}

// Reads the first number after the parenthesis, skipping spaces and stopping at any other
// character: "DECIMAL(10, 2)" gives 10, "CHAR()" gives 0.
int sqliteDeclaredSize(std::string_view declaredType) {
    std::size_t paren = declaredType.find('(');
    if (paren == std::string_view::npos) return 0;
    int size = 0;
    for (std::size_t i = paren + 1; i < declaredType.size(); ++i) {
        char c = declaredType[i];
        if (c == ' ') continue;
        if (c < '0' || c > '9') break;
        // Digits stop counting once size reaches 100000000, so the largest result is 999999999 and
        // a long run of digits cannot overflow the int.
        if (size < 100000000) size = size * 10 + (c - '0');
    }
    return size;
}

// Every double quote inside the name is doubled: a"b becomes "a""b".
std::string SqliteDataset::quoteName(std::string_view name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

SqliteConnection& SqliteDataset::conn() const {
    if (!connection) fail("No connection is set");
    return *connection;
}

SqliteDataset::TableInfo SqliteDataset::readTableInfo(const std::string& table) {
    TableInfo info;
    std::vector<std::pair<std::int64_t, std::string>> keys;
    {
        SqliteStatement st(conn(), "PRAGMA table_info(" + quoteName(table) + ")");
        while (st.step()) {
            std::string column = std::get<std::string>(st.columnValue(1));
            Value pk = st.columnValue(5);
            if (auto* n = std::get_if<std::int64_t>(&pk); n && *n > 0) keys.emplace_back(*n, column);
            info.columns.push_back(std::move(column));
        }
    }
    // Sorting by that position gives key order whatever the column order: pk 2 on column a and pk
    // 1 on column b give keyColumns [b, a].
    std::sort(keys.begin(), keys.end());
    for (auto& k : keys) info.keyColumns.push_back(k.second);
    // No columns means the table was not found, so no rowid alias is probed.
    if (info.columns.empty()) return info;
    // The first rowid alias that no column shadows, when the table has a rowid at all.
    for (const char* alias : {"rowid", "_rowid_", "oid"}) {
        bool shadowed = std::any_of(info.columns.begin(), info.columns.end(),
                                    [&](const std::string& c) { return sameNameIgnoringCase(c, alias); });
        if (shadowed) continue;
        // The probe reads no rows because of LIMIT 0. When preparing it raises DatasetError, as
        // for a table without a rowid, rowidName stays empty.
        try {
            SqliteStatement probe(conn(), std::string("SELECT ") + alias + " FROM " + quoteName(table) + " LIMIT 0");
            info.rowidName = alias;
        } catch (const DatasetError&) {
        }
        // The loop stops after the first unshadowed alias, whether or not its probe succeeded.
        break;
    }
    return info;
}

void SqliteDataset::load(const std::string& sql, const std::vector<Value>& params, bool hiddenRowid) {
    SqliteStatement st(conn(), sql);
    // SQLite numbers parameters from 1, hence i + 1.
    for (std::size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i) + 1, params[i]);
    int columns = st.columnCount();
    if (columns == 0) fail("The statement returns no rows");
    // With hiddenRowid, result column 0 is the rowid, so field c - 1 is result column c.
    int firstField = hiddenRowid ? 1 : 0;
    std::vector<FieldDef> defs;
    std::vector<std::string> tables, origins;
    for (int c = firstField; c < columns; ++c) {
        FieldDef def;
        def.name = st.columnName(c);
        def.declaredType = st.columnDeclaredType(c);
        def.type = sqliteFieldType(def.declaredType);
        def.size = sqliteDeclaredSize(def.declaredType);
        defs.push_back(std::move(def));
        tables.push_back(st.columnTableName(c));
        origins.push_back(st.columnOriginName(c));
    }
    std::vector<std::vector<Value>> rows;
    std::vector<std::int64_t> rowids;
    while (st.step()) {
        std::vector<Value> row;
        row.reserve(defs.size());
        for (int c = firstField; c < columns; ++c) row.push_back(st.columnValue(c));
        rows.push_back(std::move(row));
        if (hiddenRowid) {
            Value id = st.columnValue(0);
            // A rowid that is not an integer is stored as 0, which keeps rowids_ parallel to
            // rows_.
            rowids.push_back(std::holds_alternative<std::int64_t>(id) ? std::get<std::int64_t>(id) : 0);
        }
    }
    // Members change only here, after every row was read, so a failing prepare or step leaves the
    // previous fields and rows. target_ is cleared because the old target may not fit the new
    // fields.
    clearFields();
    for (auto& def : defs) addField(std::move(def));
    rows_ = std::move(rows);
    rowids_ = std::move(rowids);
    originTables_ = std::move(tables);
    originColumns_ = std::move(origins);
    target_ = {};
}

bool SqliteDataset::setTarget(const std::string& table, const TableInfo& info, const std::vector<std::string>& columns,
                              bool rowidRead) {
    // Cleared first, so each early return of false leaves the dataset read-only.
    target_ = {};
    WriteTarget t;
    t.table = table;
    t.columns = columns;
    t.rowidName = info.rowidName;
    if (!info.keyColumns.empty()) {
        // Every key column must be one of the field columns, matched without regard to case. For
        // example, key [a, b] over columns [x, b, a] gives keyFields [2, 1].
        for (const auto& key : info.keyColumns) {
            auto it = std::find_if(columns.begin(), columns.end(),
                                   [&](const std::string& c) { return sameNameIgnoringCase(c, key); });
            if (it == columns.end()) return false;
            t.keyFields.push_back(static_cast<int>(it - columns.begin()));
        }
    } else {
        // Without a primary key, rows can only be found by rowid. That needs rowids_ to have been
        // loaded and an alias to exist.
        if (!rowidRead || info.rowidName.empty()) return false;
        t.byRowid = true;
    }
    target_ = std::move(t);
    return true;
}

std::string SqliteDataset::rowText(int row, int field) const {
    const Value& v = rows_[row][field];
    // Text values are returned as they are; other kinds are formatted by valueText for the field's
    // type.
    if (auto* text = std::get_if<std::string>(&v)) return *text;
    return valueText(v, this->field(field).dataType());
}

void SqliteDataset::doClose() {
    // Clearing target_ makes canModify false until the next open sets it again.
    rows_.clear();
    rowids_.clear();
    originTables_.clear();
    originColumns_.clear();
    target_ = {};
}

std::string SqliteDataset::keyCondition(int row, const std::vector<Value>& values, std::vector<Value>& params) const {
    // This path uses the cached rowid and ignores values. rowidName is one of three fixed aliases,
    // so it goes in unquoted.
    if (target_.byRowid) {
        params.push_back(Value(rowids_[row]));
        return target_.rowidName + " = ?";
    }
    // IS rather than =, so that a key column holding NULL still finds its row.
    std::string where;
    // Parameters are appended after whatever params already holds, so they follow the SET
    // parameters. The values passed in decide whether old or new key values locate the row.
    for (int k : target_.keyFields) {
        if (!where.empty()) where += " AND ";
        where += quoteName(target_.columns[k]) + " IS ?";
        params.push_back(values[k]);
    }
    return where;
}

bool SqliteDataset::reread(const std::string& where, const std::vector<Value>& params, std::vector<Value>& row) {
    std::string columns;
    // Columns are listed in field order, so the reread row lines up with the fields.
    for (const auto& c : target_.columns) columns += (columns.empty() ? "" : ", ") + quoteName(c);
    SqliteStatement st(conn(), "SELECT " + columns + " FROM " + quoteName(target_.table) + " WHERE " + where);
    for (std::size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i) + 1, params[i]);
    // When no row matches, row keeps what it held, so the caller's copy of the posted values goes
    // into the cache.
    if (!st.step()) return false;
    row.clear();
    for (int c = 0; c < st.columnCount(); ++c) row.push_back(st.columnValue(c));
    return true;
}

// Runs a statement that must change exactly one row; otherwise it is undone.
int SqliteDataset::changedRows(const std::string& sql, const std::vector<Value>& params,
                               const std::vector<FieldType>& types) {
    // A savepoint also works when no transaction is open, and then RELEASE commits the write. Key
    // parameters past the end of types are bound as Unknown: an UPDATE with two SET values and one
    // key value passes two types.
    SqliteConnection& c = conn();
    c.execute("SAVEPOINT norva_write");
    int changes = 0;
    try {
        SqliteStatement st(c, sql);
        for (std::size_t i = 0; i < params.size(); ++i)
            st.bind(static_cast<int>(i) + 1, params[i], i < types.size() ? types[i] : FieldType::Unknown);
        while (st.step()) {
        }
        // The step loop has run the statement to its end, so sqlite3_changes counts the rows this
        // INSERT, UPDATE or DELETE changed.
        changes = sqlite3_changes(c.handle());
        if (changes == 0) fail("The record was not found in table '" + target_.table + "'");
        if (changes > 1)
            fail("The record is not unique in table '" + target_.table + "': " + std::to_string(changes) +
                 " rows matched");
        c.execute("RELEASE norva_write");
    } catch (...) {
        // ROLLBACK TO undoes the changes but keeps the savepoint, so RELEASE must follow. Errors
        // here are dropped so that the original exception is rethrown.
        try {
            c.execute("ROLLBACK TO norva_write");
            c.execute("RELEASE norva_write");
        } catch (...) {
        }
        throw;
    }
    return changes;
}

int SqliteDataset::writeRecord(bool inserting, int row, const std::vector<Value>& values,
                               const std::vector<bool>& changed) {
    if (target_.table.empty()) fail("Cannot modify a read-only dataset");
    const std::string table = quoteName(target_.table);
    std::vector<Value> params;
    std::vector<FieldType> types;
    std::string list;
    // values and changed hold one entry per field, and target_.columns[i] is the table column of
    // field i.
    int n = fieldCount();

    if (inserting) {
        std::string marks;
        for (int i = 0; i < n; ++i) {
            if (!changed[i]) continue;  // unassigned columns get their declared defaults
            list += (list.empty() ? "" : ", ") + quoteName(target_.columns[i]);
            marks += marks.empty() ? "?" : ", ?";
            params.push_back(values[i]);
            types.push_back(field(i).dataType());
        }
        // With fields a, b and c and only b changed, this gives INSERT INTO "t" ("b") VALUES (?).
        std::string sql = list.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                       : "INSERT INTO " + table + " (" + list + ") VALUES (" + marks + ")";
        changedRows(sql, params, types);
        std::int64_t rowid = conn().lastInsertRowid();
        // Read the row back: the engine applied defaults and column affinity.
        std::vector<Value> fresh = values, keyParams;
        std::string where;
        // The new row is found by its rowid whenever the table has one, even if it also has a
        // primary key; otherwise the key values just posted locate it.
        if (!target_.rowidName.empty()) {
            where = target_.rowidName + " = ?";
            keyParams.push_back(Value(rowid));
        } else {
            where = keyCondition(row, values, keyParams);
        }
        reread(where, keyParams, fresh);
        // The new row goes in at position row, and rowids_ stays parallel to rows_ when rows are
        // located by rowid.
        rows_.insert(rows_.begin() + row, std::move(fresh));
        if (target_.byRowid) rowids_.insert(rowids_.begin() + row, rowid);
        return row;
    }

    for (int i = 0; i < n; ++i) {
        if (!changed[i]) continue;
        list += (list.empty() ? "" : ", ") + quoteName(target_.columns[i]) + " = ?";
        params.push_back(values[i]);
        types.push_back(field(i).dataType());
    }
    if (list.empty()) return row;  // nothing changed, nothing to write
    // The cached values form the WHERE, so a row whose key was just edited is still found by its
    // old key. With key a and only b changed: UPDATE "t" SET "b" = ? WHERE "a" IS ?, params [new
    // b, old a].
    std::string where = keyCondition(row, rows_[row], params);
    changedRows("UPDATE " + table + " SET " + list + " WHERE " + where, params, types);
    std::vector<Value> fresh = values, keyParams;
    // The reread uses the posted values, because the key may now be the new one.
    reread(keyCondition(row, values, keyParams), keyParams, fresh);
    rows_[row] = std::move(fresh);
    return row;
}

void SqliteDataset::deleteRecord(int row) {
    if (target_.table.empty()) fail("Cannot modify a read-only dataset");
    std::vector<Value> params;
    // The cached values locate the row, and the cache is changed only after changedRows has
    // returned.
    std::string where = keyCondition(row, rows_[row], params);
    changedRows("DELETE FROM " + quoteName(target_.table) + " WHERE " + where, params, {});
    rows_.erase(rows_.begin() + row);
    if (target_.byRowid) rowids_.erase(rowids_.begin() + row);
}

}  // namespace norva
