#include "platform/mysql/MysqlQuery.h"

#include <mysql.h>

#include "platform/text/CodePage.h"

namespace norva {

// The fetched result and a cache of the row last read from it.
struct MysqlQuery::Result {
    MYSQL_RES* res = nullptr;
    int count = 0;
    // Where each row starts, for O(1) seeks; built on the first seek that is not
    // to the next row, so that a walk from first to last costs no index.
    std::vector<MYSQL_ROW_OFFSET> rows;
    int cachedRow = -1;
    MYSQL_ROW row = nullptr;
    unsigned long* lengths = nullptr;

    ~Result() {
        if (res) mysql_free_result(res);
    }
};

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
    if (mysql_real_query(m, query.data(), static_cast<unsigned long>(query.size())) != 0)
        connection->raiseLastError();

    // The rows are those of the first statement that returns any; the other
    // results are read and dropped so that the session is ready again.
    auto result = std::make_unique<Result>();
    for (;;) {
        result->res = mysql_store_result(m);
        if (result->res) break;
        if (mysql_field_count(m) != 0) connection->raiseLastError();
        const int status = mysql_next_result(m);
        if (status < 0) break;
        if (status > 0) connection->raiseLastError();
    }
    if (result->res) connection->drainResults();

    if (MYSQL_RES* res = result->res) {
        const unsigned count = mysql_num_fields(res);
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
        result->count = static_cast<int>(mysql_num_rows(res));
    }
    result_ = std::move(result);
}

void MysqlQuery::doClose() {
    result_.reset();
    rawNames_.clear();
    types_.clear();
    kinds_.clear();
}

int MysqlQuery::rowCount() const { return result_ ? result_->count : 0; }

bool MysqlQuery::seek(int row) const {
    Result* r = result_.get();
    if (!r || row < 0 || row >= r->count) return false;
    if (r->cachedRow != row) {
        // The result's own cursor stands after the row read last: the next row is read on.
        if (row == 0 && r->rows.empty()) {
            mysql_data_seek(r->res, 0);
        } else if (row != r->cachedRow + 1 || r->cachedRow < 0) {
            if (r->rows.empty()) {
                r->rows.reserve(static_cast<std::size_t>(r->count));
                mysql_data_seek(r->res, 0);
                for (;;) {
                    MYSQL_ROW_OFFSET at = mysql_row_tell(r->res);
                    if (!mysql_fetch_row(r->res)) break;
                    r->rows.push_back(at);
                }
            }
            mysql_row_seek(r->res, r->rows[static_cast<std::size_t>(row)]);
        }
        r->row = mysql_fetch_row(r->res);
        r->lengths = mysql_fetch_lengths(r->res);
        r->cachedRow = r->row ? row : -1;
    }
    return r->row != nullptr;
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
    data = result_->row[column];
    length = result_->lengths[column];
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
    return mysqlValue(types_[static_cast<std::size_t>(field)], result_->row[field], result_->lengths[field]);
}

bool MysqlQuery::rowIsNull(int row, int field) const {
    if (!seek(row)) return true;
    return mysqlValueIsNull(kinds_[static_cast<std::size_t>(field)], result_->row[field], result_->lengths[field]);
}

std::string MysqlQuery::rowText(int row, int field) const {
    std::string out;
    if (seek(row))
        appendMysqlValueText(kinds_[static_cast<std::size_t>(field)], result_->row[field], result_->lengths[field],
                             out);
    return text::cp1252ToUtf8(out);
}

}  // namespace norva
