#include "platform/mysql/MysqlQuery.h"

#include <mysql.h>

#include <new>
#include <string>

#include "platform/text/CodePage.h"

namespace norva {

// The fetched rows.
struct MysqlQuery::Result {
    explicit Result(int columns) : rows(columns) {}
    MysqlRowStore rows;
};

namespace {

// The client library's handle on a result being read, freed on every way out.
struct ResultHandle {
    MYSQL_RES* res = nullptr;
    ~ResultHandle() {
        if (res) mysql_free_result(res);
    }
};

}  // namespace

MysqlQuery::MysqlQuery(std::string name) : Dataset(std::move(name)) {}

MysqlQuery::MysqlQuery(MysqlConnection& conn, std::string name) : Dataset(std::move(name)) { connection = &conn; }

MysqlQuery::~MysqlQuery() = default;

void MysqlQuery::execute() {
    close();
    if (!connection) fail("No connection");
    if (!connection->connected()) connection->connect();
    connection->execute(sql_);
}

void MysqlQuery::doOpen() {
    doClose();
    if (!connection) fail("No connection");
    if (!connection->connected()) connection->connect();
    MYSQL* m = connection->handle();

    const std::string query = text::utf8ToCp1252(sql_);
    if (mysql_real_query(m, query.data(), static_cast<unsigned long>(query.size())) != 0) connection->raiseLastError();

    // The rows are those of the first statement that returns any; the other
    // results are read and dropped so that the session is ready again. The rows
    // are read as the server sends them, straight into the store.
    ResultHandle handle;
    for (;;) {
        handle.res = mysql_use_result(m);
        if (handle.res) break;
        if (mysql_field_count(m) != 0) connection->raiseLastError();
        const int status = mysql_next_result(m);
        if (status < 0) break;
        if (status > 0) connection->raiseLastError();
    }
    if (!handle.res) {
        result_ = std::make_unique<Result>(0);
        return;
    }

    MYSQL_RES* res = handle.res;
    const unsigned count = mysql_num_fields(res);
    auto result = std::make_unique<Result>(static_cast<int>(count));
    try {
        while (const MYSQL_ROW row = mysql_fetch_row(res)) result->rows.append(row, mysql_fetch_lengths(res));
    } catch (const std::bad_alloc&) {
        const std::size_t read = result->rows.rowCount();
        result.reset();  // the memory back first
        // The rest of the rows and results are read and dropped, so that the session is
        // ready for the next statement.
        mysql_free_result(res);
        handle.res = nullptr;
        try {
            connection->drainResults();
        } catch (const MysqlError&) {
            // A later statement's failure is not this one's; a lost session counts as closed.
        }
        throw DatasetError("Not enough memory for the rows of " + (rowsOf.empty() ? name : rowsOf) + " (" +
                           std::to_string(read) + " rows read)");
    }
    // A failure after some rows (the server's error, a lost connection) ends the
    // stream as the end of the rows does: those rows are no result.
    if (mysql_errno(m) != 0) connection->raiseLastError();

    const MYSQL_FIELD* fields = mysql_fetch_fields(res);
    rawNames_.reserve(count);
    types_.reserve(count);
    kinds_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const MYSQL_FIELD& f = fields[i];
        MysqlColumnType type{static_cast<int>(f.type), f.flags, f.length, f.charsetnr};
        rawNames_.emplace_back(f.name, f.name_length);
        types_.push_back(type);
        kinds_.push_back(type.kind());
        const FieldType fieldType = type.fieldType();
        addField(FieldDef{text::cp1252ToUtf8(rawNames_.back()), fieldType, type.typeName(),
                          fieldType == FieldType::String ? static_cast<int>(f.length) : 0});
    }
    mysql_free_result(res);
    handle.res = nullptr;
    connection->drainResults();
    result_ = std::move(result);
}

void MysqlQuery::doClose() {
    result_.reset();
    rawNames_.clear();
    types_.clear();
    kinds_.clear();
}

int MysqlQuery::rowCount() const { return result_ ? static_cast<int>(result_->rows.rowCount()) : 0; }

bool MysqlQuery::seek(int row) const {
    return result_ && row >= 0 && result_->rows.seek(static_cast<std::size_t>(row));
}

int MysqlQuery::currentRow() const { return recNo() - 1; }

const std::string& MysqlQuery::rawFieldName(int column) const {
    if (column < 0 || column >= static_cast<int>(rawNames_.size())) fail("Field index out of range");
    return rawNames_[static_cast<std::size_t>(column)];
}

const MysqlColumnType& MysqlQuery::columnType(int column) const {
    if (column < 0 || column >= static_cast<int>(types_.size())) fail("Field index out of range");
    return types_[static_cast<std::size_t>(column)];
}

bool MysqlQuery::rawValue(int column, const char*& data, unsigned long& length) const {
    if (column < 0 || column >= static_cast<int>(kinds_.size())) fail("Field index out of range");
    if (!seek(currentRow())) return false;
    data = result_->rows.value(column);
    length = result_->rows.length(column);
    return data != nullptr;
}

void MysqlQuery::appendValueText(int column, std::string& out) const {
    const char* data = nullptr;
    unsigned long length = 0;
    if (rawValue(column, data, length))
        appendMysqlValueText(kinds_[static_cast<std::size_t>(column)], data, length, out);
}

Value MysqlQuery::rowValue(int row, int field) const {
    if (!seek(row)) return Value();
    return mysqlValue(types_[static_cast<std::size_t>(field)], result_->rows.value(field), result_->rows.length(field));
}

bool MysqlQuery::rowIsNull(int row, int field) const {
    if (!seek(row)) return true;
    return mysqlValueIsNull(kinds_[static_cast<std::size_t>(field)], result_->rows.value(field),
                            result_->rows.length(field));
}

std::string MysqlQuery::rowText(int row, int field) const {
    std::string out;
    if (seek(row))
        appendMysqlValueText(kinds_[static_cast<std::size_t>(field)], result_->rows.value(field),
                             result_->rows.length(field), out);
    return text::cp1252ToUtf8(out);
}

}  // namespace norva
