/*
 * Opens a new SQLite connection for every call, does one job, and closes it through unique_ptr
 * deleters, so no connection stays open between calls. Values come back as text, or nullopt for
 * NULL, and table and column names are quoted as identifiers. Every failure becomes a
 * runtime_error that carries SQLite's message and, where there is one, the statement.
 */
#include "SqliteFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace norva::test {

namespace {

struct DbCloser {
    // sqlite3_close_v2 defers the close until all statements are finalized, so the order in which
    // a Db and a Stmt are destroyed does not matter.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

Db open(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The handle is wrapped before the check because even a failed open can return a handle that
    // must be closed.
    Db db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
    return db;
}

Stmt prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    // Only the first statement in sql is compiled; any text after it is ignored here.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
    return Stmt(raw);
}

SqlValue columnValue(sqlite3_stmt* st, int i) {
    // NULL is tested by type first, because the text call also gives null for NULL, and an empty
    // string could not be told apart; numbers come back in SQLite's text form.
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    // The byte count is used rather than the terminator, so values with embedded zero bytes are
    // kept whole.
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
}

std::string quoteIdent(const std::string& name) {
    std::string q = "\"";
    for (char c : name) {
        // Each quote inside the name is doubled, so a"b becomes "a""b".
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

}  // namespace

SqlRow withColumns(SqlRow row, const SqlRow& columns) {
    for (const auto& [name, value] : columns) {
        // The match is on the first column with that name; for example, row {A,B} with columns
        // {B=2,C=3} becomes {A,B=2,C=3}.
        auto it = std::find_if(row.begin(), row.end(), [&](const auto& c) { return c.first == name; });
        if (it != row.end())
            it->second = value;
        else
            row.emplace_back(name, value);
    }
    return row;
}

void sqlExec(const std::filesystem::path& file, const std::string& sql) {
    Db db = open(file);
    char* err = nullptr;
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error(msg + " in: " + sql);
    }
}

void sqlInsert(const std::filesystem::path& file, const std::string& table, const SqlRow& row) {
    std::string names, marks;
    for (const auto& [name, value] : row) {
        // The names and the question marks grow in step, so two columns give "a", "b" and ?, ?; an
        // empty row gives empty lists, SQLite rejects them, and prepare throws.
        names += (names.empty() ? "" : ", ") + quoteIdent(name);
        marks += marks.empty() ? "?" : ", ?";
    }
    Db db = open(file);
    Stmt st = prepare(db.get(), "insert into " + quoteIdent(table) + " (" + names + ") values (" + marks + ")");
    // Bind parameters are numbered from 1.
    int i = 1;
    for (const auto& [name, value] : row) {
        if (value)
            sqlite3_bind_text(st.get(), i, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(st.get(), i);
        ++i;
    }
    // One step is enough for an insert; any other result, such as a constraint violation, throws.
    if (sqlite3_step(st.get()) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.get()));
}

std::vector<std::vector<SqlValue>> sqlRows(const std::filesystem::path& file, const std::string& sql) {
    Db db = open(file);
    Stmt st = prepare(db.get(), sql);
    std::vector<std::vector<SqlValue>> rows;
    int rc;
    // The loop stops at the first result that is not a row; only SQLITE_DONE counts as a complete
    // read.
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        std::vector<SqlValue> row;
        for (int i = 0; i < sqlite3_column_count(st.get()); ++i) row.push_back(columnValue(st.get(), i));
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string(sqlite3_errmsg(db.get())) + " in: " + sql);
    return rows;
}

SqlValue sqlValue(const std::filesystem::path& file, const std::string& sql) {
    const auto rows = sqlRows(file, sql);
    // Zero rows, several rows, or several columns all throw; a single NULL comes back as nullopt.
    if (rows.size() != 1 || rows[0].size() != 1) throw std::runtime_error("expected one value from: " + sql);
    return rows[0][0];
}

std::vector<std::string> sqlColumns(const std::filesystem::path& file, const std::string& table) {
    std::vector<std::string> names;
    // Columns are ordered by cid, which is their declaration order; an unknown table gives an
    // empty list.
    for (const auto& row : sqlRows(file, "select name from pragma_table_info(" + quoteIdent(table) + ") order by cid"))
        names.push_back(row[0].value_or(""));
    return names;
}

std::string sqlDump(const std::filesystem::path& file) {
    std::ostringstream out;
    // The schema comes first, sorted by type and name, so the output does not depend on the order
    // the objects were created in.
    const auto objects = sqlRows(file, "select type, name, tbl_name, sql from sqlite_master order by type, name");
    for (const auto& o : objects)
        out << o[0].value_or("") << ' ' << o[1].value_or("") << ' ' << o[2].value_or("") << '\n'
            << o[3].value_or("(no sql)") << '\n';
    for (const auto& o : objects) {
        // Only tables have rows; indexes, views and triggers appear only in the schema part.
        if (o[0] != "table") continue;
        const std::string name = o[1].value_or("");
        out << "-- rows of " << name << '\n';
        Db db = open(file);
        Stmt st = prepare(db.get(), "select * from " + quoteIdent(name) + " order by rowid");
        while (sqlite3_step(st.get()) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st.get()); ++i) {
                const auto value = columnValue(st.get(), i);
                // Each value is prefixed with its storage type number, so integer 1 dumps as 1:1
                // and text '1' as 3:1, and the two compare unequal.
                out << (i ? " | " : "") << sqlite3_column_type(st.get(), i) << ':'
                    << (value ? *value : std::string("NULL"));
            }
            out << '\n';
        }
    }
    return out.str();
}

}  // namespace norva::test
