/*
 * Prepares what a benchmark needs before it runs the program. It fills the `bench` table through
 * the fixture's own MariaDB client binary. It writes MyIP.txt and the SQLite settings file
 * dbsetting.db, and it writes parameter.db holding one extraction definition. Each SQLite file is
 * deleted and then reopened with forceCreate, so a rerun starts from an empty file. Each one is
 * closed explicitly once written, before the program reads it.
 */
#include "ProgramLayout.h"

#include <fstream>
#include <stdexcept>

#include "dbshared/zq_database.h"
#include "dbshared/zq_format.h"
#include "platform/dataset/SqliteConnection.h"

namespace fs = std::filesystem;

namespace norva::bench {

namespace {

// The inside of an SQL string literal: quotes doubled.
std::string quoted(const std::string& text) {
    // Returns the literal with its surrounding quotes and each quote inside doubled: O'Brien
    // becomes 'O''Brien'.
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

}  // namespace

void fillBenchTable(FixtureEnv& mariadb, long rows) {
    // Two statements go in one string, separated by ';'. Every tenth row gets a NULL note and the
    // other notes cycle modulo 977. amount is seq*1.25-5000, so row 1 gives -4998.75 and row 4000
    // gives 0.00, and created advances one minute per row.
    const std::string sql =
        "CREATE TABLE bench (id INT PRIMARY KEY, name VARCHAR(40), amount DECIMAL(12,2), created DATETIME, "
        "note TEXT NULL) DEFAULT CHARSET=latin1; "
        "INSERT INTO bench SELECT seq, CONCAT('customer ', seq, ' caf', CHAR(233)), seq * 1.25 - 5000, "
        "'2024-01-01 00:00:00' + INTERVAL seq MINUTE, IF(seq % 10 = 0, NULL, CONCAT('note ', seq % 977)) "
        "FROM seq_1_to_" +
        std::to_string(rows) + ";";
    // The SQL is passed to `-e` inside shell double quotes; a nonzero client exit is raised as an
    // error.
    if (run("'" + mariadb["MARIADB_CLIENT"] + "' -e \"" + sql + "\"") != 0)
        throw std::runtime_error("cannot fill the table");
}

void writeStartFiles(const fs::path& app, FixtureEnv& mariadb, bool autoRun) {
    fs::create_directories(app);
    // Binary mode keeps the CRLF line endings untranslated; each value follows a '#' label line,
    // and Auto is written as 1 or 0.
    std::ofstream(app / "MyIP.txt", std::ios::binary) << "#Database Name\r\n"
                                                      << mariadb["DATABASE"] << "\r\n#Server IP\r\n"
                                                      << mariadb["HOST"] << "\r\n#Port No\r\n"
                                                      << mariadb["PORT"] << "\r\n#Auto\r\n"
                                                      << (autoRun ? "1" : "0") << "\r\n";

    const fs::path settings = app / "dbsetting.db";
    fs::remove(settings);
    SqliteConnection lite(settings.string());
    lite.forceCreate = true;
    // The table comes from norva_settings_table_sql. The row's database name is the literal
    // "backend", while user, password, host and port are passed through Encrypt_IdEncoderXXE and
    // the remote port is left empty.
    lite.execute(norva_settings_table_sql());
    lite.execute(
        "insert into parameter (norva_database, norva_username, norva_password, norva_server, "
        "norva_port_local, norva_port_remote) values (?, ?, ?, ?, ?, ?)",
        {std::string("backend"), Encrypt_IdEncoderXXE(mariadb["USER"]), Encrypt_IdEncoderXXE(mariadb["PASSWORD"]),
         Encrypt_IdEncoderXXE(mariadb["HOST"]), Encrypt_IdEncoderXXE(mariadb["PORT"]), std::string()});
    lite.close();
}

void writeDefinition(const fs::path& app, const std::string& query, const fs::path& extractFolder,
                     const Upload& upload) {
    // Unlike dbsetting.db, both tables here are created by this code with their full column lists.
    const fs::path file = app / "parameter.db";
    fs::remove(file);
    SqliteConnection lite(file.string());
    lite.forceCreate = true;
    lite.execute(
        "CREATE TABLE query (Seq INTEGER, Description CHAR(100), ExtractionMethod CHAR(20), "
        "WithFieldName INTEGER, FieldDelimeter CHAR(10), FieldName4Filename CHAR(50), "
        "FieldName4ZipFileName CHAR(50), QueryLoop TEXT, QueryPending TEXT, SetVar1 CHAR(50), "
        "SetVar2 CHAR(50), SetVar3 CHAR(50), HeaderAndDetail INTEGER, QueryHeader TEXT, "
        "QueryDetail TEXT, QueryExecAfter TEXT, QueryFooter text, SingleZipFile integer default 0, "
        "ExtractEngine varchar(20) default 'RAW', rtm_filename varchar(100), set_disable integer "
        "default 0, set_var_query_bf_pending text)");
    lite.execute(
        "CREATE TABLE parameter (ExtractPath CHAR(100) PRIMARY KEY, ftp_enable SMALLINT DEFAULT 0, "
        "ftp_host CHAR(50), ftp_username CHAR(30), ftp_password CHAR(30), ftp_changedir CHAR(30), "
        "ftp_portno INT DEFAULT 21, version_no INT DEFAULT 1)");
    // ExtractPath gets a trailing '/'. ftp_enable goes in unquoted. An empty port becomes the bare
    // number 21, while any other port is inserted as a quoted string.
    lite.execute(
        "INSERT INTO parameter (ExtractPath, ftp_enable, ftp_host, ftp_username, ftp_password, ftp_changedir, "
        "ftp_portno) VALUES (" +
        quoted(extractFolder.string() + "/") + ", " + std::to_string(upload.ftpEnable) + ", " + quoted(upload.host) +
        ", " + quoted(upload.user) + ", " + quoted(upload.password) + ", " + quoted(upload.changedir) + ", " +
        (upload.port.empty() ? std::string("21") : quoted(upload.port)) + ")");
    // One definition: Seq 1, method Single, no field-name row, TAB delimiter, file name taken from
    // column fname. The pending query is `query`, the after-step is 'DO 0' and the engine is RAW.
    // Columns not named keep NULL or their defaults, such as SingleZipFile 0.
    lite.execute(
        "INSERT INTO query (Seq, Description, ExtractionMethod, WithFieldName, FieldDelimeter, FieldName4Filename, "
        "FieldName4ZipFileName, QueryLoop, QueryPending, HeaderAndDetail, QueryExecAfter, ExtractEngine) "
        "VALUES (1, 'Benchmark', 'Single', 0, 'TAB', 'fname', '', '', " +
        quoted(query) + ", 0, 'DO 0', 'RAW')");
    lite.close();
}

}  // namespace norva::bench
