/*
 * Wraps the SQLite C API for the dataset layer. SqliteConnection owns one database handle that
 * handle() opens on first need, and SqliteStatement prepares exactly one statement on it, binds
 * dataset Values, steps through rows and turns columns back into Values. execute and executeValues
 * build a statement, bind parameters from index 1, step until done and return sqlite3_changes.
 * Transactions are plain BEGIN, COMMIT and ROLLBACK statements, and every failure surfaces as a
 * DatasetError carrying the engine's message.
 */
#include "platform/dataset/SqliteConnection.h"

#include <sqlite3.h>

#include <filesystem>

namespace norva {

namespace {

// Falls back to fixed text when there is no handle or sqlite3_errmsg gives null.
std::string engineMessage(sqlite3* db) {
    const char* msg = db ? sqlite3_errmsg(db) : nullptr;
    return msg ? msg : "unknown SQLite error";
}

}  // namespace

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::open() {
    if (db_) return;
    std::error_code ec;
    // Passing ec stops exists from throwing; on a filesystem error it returns false, so the path
    // is reported as missing.
    if (database.empty() || (!forceCreate && !std::filesystem::exists(database, ec)))
        throw DatasetError("Database file \"" + database + "\" does not exist");
    int flags = SQLITE_OPEN_READWRITE | (forceCreate ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(database.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = engineMessage(db);
        // A failed sqlite3_open_v2 can still hand back a handle, which is read for its message and
        // then closed.
        sqlite3_close_v2(db);
        throw DatasetError(msg + ": " + database);
    }
    // Another program may hold the file for a moment; wait instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    // db_ is set only on success, so a failed open leaves the connection closed and the next
    // handle() tries again.
    db_ = db;
}

void SqliteConnection::close() {
    if (!db_) return;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

sqlite3* SqliteConnection::handle() {
    open();
    return db_;
}

// std::nullopt binds NULL, so params {"a", nullopt} bind ?1 to 'a' and ?2 to NULL. Rows of a
// SELECT are stepped past and discarded.
int SqliteConnection::execute(const std::string& sql, const std::vector<std::optional<std::string>>& params) {
    SqliteStatement st(*this, sql);
    for (std::size_t i = 0; i < params.size(); ++i)
        st.bind(static_cast<int>(i) + 1, params[i] ? Value(*params[i]) : Value());
    while (st.step()) {
    }
    // The statement's constructor called handle(), so db_ is open here, and the count is read
    // before the statement is finalized.
    return sqlite3_changes(db_);
}

int SqliteConnection::executeValues(const std::string& sql, const std::vector<Value>& params) {
    SqliteStatement st(*this, sql);
    for (std::size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i) + 1, params[i]);
    while (st.step()) {
    }
    return sqlite3_changes(db_);
}

void SqliteConnection::begin() { execute("BEGIN"); }
void SqliteConnection::commit() { execute("COMMIT"); }
void SqliteConnection::rollback() { execute("ROLLBACK"); }

// SQLite leaves autocommit mode inside BEGIN...COMMIT, so a zero flag means a transaction is open;
// a closed connection reports false.
bool SqliteConnection::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

std::int64_t SqliteConnection::lastInsertRowid() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

// ---- SqliteStatement ----

SqliteStatement::SqliteStatement(SqliteConnection& connection, const std::string& sql) : connection_(connection) {
    sqlite3* db = connection.handle();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, &tail) != SQLITE_OK)
        throw DatasetError(engineMessage(db));
    // Empty text or text of only comments prepares without error but yields a null statement.
    if (!stmt_) throw DatasetError("The SQL text holds no statement");
    // One statement at a time: a second one would otherwise be dropped silently.
    std::size_t used = static_cast<std::size_t>(tail - sql.c_str());
    if (used < sql.size()) {
        sqlite3_stmt* rest = nullptr;
        int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(sql.size() - used), &rest, nullptr);
        bool another = rest != nullptr;
        sqlite3_finalize(rest);
        if (rc != SQLITE_OK || another) {
            std::string msg = rc != SQLITE_OK ? engineMessage(db) : "Only one SQL statement can be run at a time";
            // The destructor does not run when a constructor throws, so the first statement is
            // finalized here.
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            throw DatasetError(msg);
        }
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

void SqliteStatement::bind(int index, const Value& value, FieldType type) {
    int rc = SQLITE_OK;
    // Cases follow the order of Value's alternatives: NULL, int64, double, string, then DateTime
    // under default.
    switch (value.index()) {
    case 0:
        rc = sqlite3_bind_null(stmt_, index);
        break;
    case 1:
        rc = sqlite3_bind_int64(stmt_, index, std::get<std::int64_t>(value));
        break;
    case 2:
        rc = sqlite3_bind_double(stmt_, index, std::get<double>(value));
        break;
    case 3: {
        const std::string& s = std::get<std::string>(value);
        // Only the type argument chooses blob over text; with the default Unknown, bytes are bound
        // as text.
        if (type == FieldType::Blob || type == FieldType::Bytes || type == FieldType::VarBytes)
            rc = sqlite3_bind_blob64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    default: {
        // Dates and times are stored as ISO text, as SQLite's date functions read them.
        std::string s =
            valueText(value, type == FieldType::Date || type == FieldType::Time ? type : FieldType::DateTime);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which matters here because s is a local
        // that ends before the statement steps.
        rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
    if (rc != SQLITE_OK) throw DatasetError(engineMessage(sqlite3_db_handle(stmt_)));
}

bool SqliteStatement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The message is taken before sqlite3_reset runs.
    std::string msg = engineMessage(sqlite3_db_handle(stmt_));
    sqlite3_reset(stmt_);
    throw DatasetError(msg);
}

void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps bound values, so the bindings are cleared to NULL as well.
    sqlite3_clear_bindings(stmt_);
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string SqliteStatement::columnName(int column) const {
    const char* s = sqlite3_column_name(stmt_, column);
    return s ? s : "";
}

std::string SqliteStatement::columnDeclaredType(int column) const {
    const char* s = sqlite3_column_decltype(stmt_, column);
    return s ? s : "";
}

std::string SqliteStatement::columnTableName(int column) const {
    const char* s = sqlite3_column_table_name(stmt_, column);
    return s ? s : "";
}

std::string SqliteStatement::columnOriginName(int column) const {
    const char* s = sqlite3_column_origin_name(stmt_, column);
    return s ? s : "";
}

Value SqliteStatement::columnValue(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(stmt_, column));
    case SQLITE_TEXT: {
        const unsigned char* t = sqlite3_column_text(stmt_, column);
        // The length comes from sqlite3_column_bytes after the text call, so text with embedded
        // NUL bytes is kept whole.
        int n = sqlite3_column_bytes(stmt_, column);
        return Value(std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)));
    }
    case SQLITE_BLOB: {
        const void* b = sqlite3_column_blob(stmt_, column);
        int n = sqlite3_column_bytes(stmt_, column);
        // A zero-length blob may come back as a null pointer, which becomes an empty string.
        return Value(b ? std::string(static_cast<const char*>(b), static_cast<std::size_t>(n)) : std::string());
    }
    default:
        // SQLITE_NULL becomes monostate, the NULL value.
        return Value();
    }
}

}  // namespace norva
