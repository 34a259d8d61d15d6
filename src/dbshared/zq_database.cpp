/*
 * Loads MySQL connection settings from a small SQLite settings file, seeding that file when
 * needed, and provides helpers that give a new dataset record its starting values and check
 * required fields. norva_assign_mysql_parameter looks for the settings file and creates the
 * parameter table if the first select fails. It then inserts a default row when none matches the
 * database name, decodes the stored server, user, password and port into the MySQL connection, and
 * connects it when asked. Stored values pass through Encrypt_IdEncoderXXE on the way in and
 * Decrypt_IdDecoderXXE on the way out. Every failure the user must see ends in a dialog box
 * followed by SilentAbort.
 */
#include "dbshared/zq_database.h"

#include "dbshared/zq_format.h"
#include "platform/dataset/SqliteConnection.h"
#include "platform/dataset/SqliteQuery.h"
#include "platform/mysql/MysqlConnection.h"
#include "platform/text/CodePage.h"
#include "platform/text/IntegerText.h"
#include "platform/text/TextLines.h"
#include "platform/ui/Dialogs.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace norva {

namespace {

// Caption shared by both failure boxes of norva_assign_mysql_parameter.
const char* const kErrorCaption = "Error";

// The candidates after the one beside the executable, relative to the working folder.
const char* const kUpwardPrefixes[] = {"../../../../../", "../../../../", "../../../", "../../", "../"};

// The error_code overload is used so that a path which cannot be examined counts as no file
// instead of throwing.
bool isFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Text of a settings column; NULL cannot become text.
std::string columnText(const Field& field) {
    if (field.isNull()) throw std::runtime_error("Could not convert variant of type (Null) into type (OleStr)");
    return field.asString();
}

std::string inDoubleQuotes(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

const std::string& norva_settings_table_sql() {
    static const std::string sql =
        "CREATE TABLE [parameter] (   [norva_database] CHAR(255),   [norva_username] CHAR(255),   "
        "[norva_password] CHAR(255),   [norva_server] CHAR(255),   [norva_ssh] CHAR(255),   "
        "[norva_port_local] CHAR(255),   [norva_port_remote] CHAR(255),   "
        "CONSTRAINT [sqlite_autoindex_parameter_1] PRIMARY KEY ([norva_database])); ";
    return sql;
}

// Reads the whole file as bytes, then takes its first two lines and converts each from
// Windows-1252 to UTF-8; getExeFolder must end with its separator, because the file name is
// appended to it directly.
DefaultAccount norva_default_account(const std::string& getExeFolder) {
    DefaultAccount account;
    const std::string path = getExeFolder + kDefaultAccountFile;
    // A missing file is not an error: the struct's defaults are returned, which are the default
    // user name and an empty password.
    if (!isFile(path)) return account;

    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path + ": " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("Cannot read " + path);

    text::TextLines lines(std::move(bytes), text::TextLines::CtrlZ::IsText);
    account.username = text::cp1252ToUtf8(lines.next());
    account.password = text::cp1252ToUtf8(lines.next());
    return account;
}

void norva_assign_mysql_parameter(bool getForceCreateDatabase, bool getTryConnect, const std::string& getDataFilename,
                                  const std::string& getDefaultIP, const std::string& getDefaultDatabaseName,
                                  MysqlConnection& getMysql, const SettingsHost& getHost) {
    // Beside the executable first, then from five folders above the working folder down to one.
    std::string getPathFilename = getHost.exeFolder + getDataFilename;
    // Each pass tests the current candidate before assigning the next prefix, so the one-folder-up
    // candidate is assigned last and is tested only by the check below. When nothing is found,
    // that candidate is the path a forced create goes on to use.
    for (const char* prefix : kUpwardPrefixes) {
        if (isFile(getPathFilename)) break;
        getPathFilename = prefix + getDataFilename;
    }
    // With getForceCreateDatabase set, a missing file is not an error, and the SQLite connection
    // below is told to create it.
    if (!isFile(getPathFilename) && !getForceCreateDatabase) {
        getHost.dialogs->error(kErrorCaption, "Missing DB Setting");
        // requestQuit is optional; the box is shown and the exception is thrown either way.
        if (getHost.requestQuit) getHost.requestQuit();
        throw SilentAbort();
    }

    // Both live only for this call: the settings file is closed on every way out.
    SqliteConnection norva_lite_connect(getPathFilename);
    norva_lite_connect.forceCreate = getForceCreateDatabase;
    if (getTryConnect) norva_lite_connect.open();
    SqliteQuery norva_lite_query(norva_lite_connect, "norva_lite_query");

    norva_lite_query.setSQL("select * from parameter");
    try {
        // The plain select works as an existence test for the table: any failure is taken to mean
        // the table is missing, and the table is then created from the stored statement.
        norva_lite_query.open();
    } catch (const std::exception&) {
        norva_lite_query.close();
        norva_lite_query.setSQL(norva_settings_table_sql());
        norva_lite_query.execute();
    }

    // The key is bound, never spliced into the statement.
    const auto lookup = [&] {
        norva_lite_query.close();
        norva_lite_query.setSQL("select * from parameter where norva_database=?");
        norva_lite_query.params = {Value(getDefaultDatabaseName)};
        norva_lite_query.open();
    };
    lookup();

    // When no row has this database name, one is seeded from the default account, getDefaultIP and
    // port 3306, each trimmed of control characters and encoded. The database name is stored as
    // given, the remote port as the encoding of empty text (itself empty), and the ssh column is
    // left unwritten.
    if (norva_lite_query.isEmpty()) {
        const DefaultAccount account = norva_default_account(getHost.exeFolder);
        const auto stored = [](const std::string& v) { return Encrypt_IdEncoderXXE(text::trimControl(v)); };
        norva_lite_query.close();
        norva_lite_connect.execute(
            "insert into parameter (norva_database, norva_username, norva_password, norva_server, "
            "norva_port_local, norva_port_remote) values (?, ?, ?, ?, ?, ?)",
            {getDefaultDatabaseName, stored(account.username), stored(account.password), stored(getDefaultIP),
             stored("3306"), stored("")});
        lookup();
    }

    // Everything from the disconnect to the connect shares one handler, so a NULL column, a port
    // that is neither decimal nor hex, or a failed connect all end in the same box.
    try {
        getMysql.disconnect();
        getMysql.server = Decrypt_IdDecoderXXE(columnText(norva_lite_query.fieldByName("norva_server")));
        getMysql.username = Decrypt_IdDecoderXXE(columnText(norva_lite_query.fieldByName("norva_username")));
        getMysql.password = Decrypt_IdDecoderXXE(columnText(norva_lite_query.fieldByName("norva_password")));
        // For example, a stored port that decodes to "3306" becomes 3306; DecimalOrHex accepts hex
        // forms as well.
        getMysql.port = text::toInteger<std::runtime_error>(
            Decrypt_IdDecoderXXE(columnText(norva_lite_query.fieldByName("norva_port_local"))),
            text::IntegerForms::DecimalOrHex);
        if (getTryConnect) getMysql.connect();
    } catch (const std::exception& e) {
        // Database and server only: the password never appears in the box.
        getHost.dialogs->error(kErrorCaption, "Failed connecting server \r\n" + inDoubleQuotes(getMysql.database) +
                                                  "\r\n" + inDoubleQuotes(getMysql.server) + "\r\n" + e.what());
        // SilentAbort signals that the user has already been told; unlike the missing-file case,
        // no quit is requested here.
        throw SilentAbort();
    }
}

}  // namespace norva

// ---- Record helpers: new-record starting values and required-field checks ----

#include "platform/mysql/MysqlQuery.h"

namespace norva {

namespace {

// Compares the upper-cased ASCII forms of the names and keeps scanning after a match, so duplicate
// entries in the list make no difference.
bool isSkipped(const std::string& fieldName, const std::vector<std::string>& getExceptFieldName) {
    const std::string name = text::upperAscii(fieldName);
    bool skipped = false;
    for (const std::string& except : getExceptFieldName)
        if (text::upperAscii(except) == name) skipped = true;
    return skipped;
}

}  // namespace

// Each call builds a new query, so every call costs one round trip to the server.
DateTime ff_DateTime_MySQL(MysqlConnection& getConnection) {
    MysqlQuery query(getConnection);
    query.setSQL("select Now() as getTimeStamp");
    query.open();
    return query.fieldByName("getTimeStamp").asDateTime();
}

void MyAfterInserAssign(Dataset& getTData, MysqlConnection& getConnection,
                        const std::vector<std::string>& getExceptFieldName) {
    // The walk follows dataset field order; if a time query throws, the fields before it have
    // already been set.
    for (int i = 0; i < getTData.fieldCount(); ++i) {
        Field& field = getTData.field(i);
        if (isSkipped(field.name(), getExceptFieldName)) continue;
        switch (field.dataType()) {
        case FieldType::DateTime:
        case FieldType::Date:
        case FieldType::Time:
            // The field keeps what its type holds: the date or the time of day.
            field.setDateTime(ff_DateTime_MySQL(getConnection));
            break;
        case FieldType::Integer:
        case FieldType::Smallint:
            field.setInteger(0);
            break;
        case FieldType::Float:
            field.setFloat(0.0);
            break;
        case FieldType::String:
            field.setString(std::string());
            break;
        // Any type not listed above, such as Boolean or Largeint, keeps its current value.
        default:
            break;
        }
    }
}

void f_CheckNullFieldValue(Dataset& getTData, const std::vector<std::string>& getFieldName,
                           const std::vector<std::string>& getErrorMessage, Dialogs& getDialogs) {
    // Stops at the first empty field, so at most one warning is shown per call.
    for (std::size_t i = 0; i < getFieldName.size(); ++i) {
        const Field& field = getTData.fieldByName(getFieldName[i]);
        // Emptiness is judged by the text form, so both a NULL field and an empty string fail,
        // while a single space passes.
        if (!field.asString().empty()) continue;
        // getErrorMessage may be shorter than getFieldName: with names {"A","B"} and labels
        // {"Code"}, an empty B is reported as "B".
        const std::string& label = i < getErrorMessage.size() ? getErrorMessage[i] : getFieldName[i];
        getDialogs.warning("Warning", "\"" + label + "\" must have Value");
        throw SilentAbort();
    }
}

}  // namespace norva
