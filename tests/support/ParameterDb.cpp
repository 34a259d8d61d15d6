/*
 * Builds parameter.db schemas as SQL text run through sqlExec. The query table always has the base
 * columns and gets the newer columns only in the Current schema. The parameter table takes either
 * its delivered form, with or without a key, or the form the rebuild leaves. The column-name lists
 * mirror those tables for tests to compare against. addDefinition and addSettings each insert one
 * row.
 */
#include "ParameterDb.h"

namespace norva::test {

namespace {

// The closing parenthesis is left off so that kQueryNewer can be appended before createParameterDb
// closes the statement with ");".
const char* const kQueryBase =
    "CREATE TABLE query (\n"
    "  Seq VARCHAR(10),\n"
    "  Description VARCHAR(100),\n"
    "  ExtractionMethod VARCHAR(20),\n"
    "  WithFieldName INTEGER,\n"
    "  FieldDelimeter VARCHAR(10),\n"
    "  FieldName4Filename VARCHAR(100),\n"
    "  FieldName4ZipFileName VARCHAR(100),\n"
    "  QueryLoop TEXT,\n"
    "  QueryPending TEXT,\n"
    "  SetVar1 VARCHAR(50),\n"
    "  SetVar2 VARCHAR(50),\n"
    "  SetVar3 VARCHAR(50),\n"
    "  HeaderAndDetail INTEGER,\n"
    "  QueryHeader TEXT,\n"
    "  QueryDetail TEXT,\n"
    "  QueryExecAfter TEXT";

// The newer columns with the declarations the start-up upgrade gives them.
const char* const kQueryNewer =
    ",\n"
    "  QueryFooter text,\n"
    "  SingleZipFile integer default 0,\n"
    "  ExtractEngine varchar(20) default \"RAW\",\n"
    "  rtm_filename varchar(100),\n"
    "  set_disable integer default 0,\n"
    "  set_var_query_bf_pending text";

// The %KEY% placeholder is filled in by createParameterDb.
const char* const kParameterDelivered =
    "CREATE TABLE parameter (\n"
    "  ExtractPath CHAR(100)%KEY%,\n"
    "  ftp_enable SMALLINT DEFAULT 0,\n"
    "  ftp_host CHAR(50),\n"
    "  ftp_username CHAR(30),\n"
    "  ftp_password CHAR(30),\n"
    "  ftp_changedir CHAR(30),\n"
    "  ftp_portno INT DEFAULT 21)";

// The table as the rebuild leaves it (renamed from parameter_tmp).
const char* const kParameterCurrent =
    "CREATE TABLE \"parameter\" (\r\n"
    "  [ExtractPath] CHAR(100), \r\n"
    "  [ftp_enable] SMALLINT DEFAULT 0, \r\n"
    "  [ftp_host] CHAR(50), \r\n"
    "  [ftp_username] CHAR(30), \r\n"
    "  [ftp_password] CHAR(30), \r\n"
    "  [ftp_changedir] CHAR(30), \r\n"
    "  [ftp_portno] INT DEFAULT 21, \r\n"
    "  [version_no] INT DEFAULT 1,\r\n"
    "  CONSTRAINT [sqlite_autoindex_parameter_1] PRIMARY KEY ([ExtractPath]))";

}  // namespace

void createParameterDb(const std::filesystem::path& file, const ParameterDbOptions& options) {
    // The old file is removed first, because the CREATE TABLE statements would fail on tables that
    // already exist.
    std::filesystem::remove(file);
    std::string sql = kQueryBase;
    // PreUpgrade keeps only the base columns.
    if (options.schema == ParameterDbSchema::Current) sql += kQueryNewer;
    sql += ");\n";
    if (options.schema == ParameterDbSchema::Current) {
        sql += kParameterCurrent;
    } else {
        std::string delivered = kParameterDelivered;
        // 5 is the length of "%KEY%". With parameterKey false, ExtractPath has no key, so the same
        // path may occur in several rows.
        delivered.replace(delivered.find("%KEY%"), 5, options.parameterKey ? " PRIMARY KEY" : "");
        sql += delivered;
    }
    sql += ";";
    // Both statements go to sqlExec in one string, separated by ";\n".
    sqlExec(file, sql);
}

const std::vector<std::string>& queryBaseColumns() {
    // Built once on first call, so the returned reference stays valid.
    static const std::vector<std::string> names = {"Seq",
                                                   "Description",
                                                   "ExtractionMethod",
                                                   "WithFieldName",
                                                   "FieldDelimeter",
                                                   "FieldName4Filename",
                                                   "FieldName4ZipFileName",
                                                   "QueryLoop",
                                                   "QueryPending",
                                                   "SetVar1",
                                                   "SetVar2",
                                                   "SetVar3",
                                                   "HeaderAndDetail",
                                                   "QueryHeader",
                                                   "QueryDetail",
                                                   "QueryExecAfter"};
    return names;
}

const std::vector<std::string>& queryNewerColumns() {
    static const std::vector<std::string> names = {"QueryFooter",  "SingleZipFile", "ExtractEngine",
                                                   "rtm_filename", "set_disable",   "set_var_query_bf_pending"};
    return names;
}

// version_no exists only in the Current layout of the table.
const std::vector<std::string>& parameterColumns() {
    static const std::vector<std::string> names = {"ExtractPath",  "ftp_enable",    "ftp_host",   "ftp_username",
                                                   "ftp_password", "ftp_changedir", "ftp_portno", "version_no"};
    return names;
}

// Only the named columns are written, and the others keep the table's defaults.
void addDefinition(const std::filesystem::path& file, const SqlRow& row) { sqlInsert(file, "query", row); }

void addSettings(const std::filesystem::path& file, const SqlRow& row) { sqlInsert(file, "parameter", row); }

}  // namespace norva::test
