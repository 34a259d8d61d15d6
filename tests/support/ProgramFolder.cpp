/*
 * Writes the two start-up files a program folder reads. MyIP.txt holds four label lines, each
 * starting with '#' and followed by its value, ending in CR LF. dbsetting.db holds a parameter
 * table with one "backend" row, whose account, host and port each pass through
 * Encrypt_IdEncoderXXE before they are stored.
 */
#include "ProgramFolder.h"

#include "SqliteFile.h"
#include "TestSupport.h"
#include "dbshared/zq_format.h"

namespace norva::test {

void writeMyIp(const std::filesystem::path& folder, const std::string& database, const std::string& autoFlag) {
    // Server and port are fixed at Localhost and 3306, and only the database and the Auto flag
    // vary.
    writeFile(folder / "MyIP.txt", "#Database Name\r\n" + database +
                                       "\r\n#Server IP\r\nLocalhost\r\n#Port No\r\n3306\r\n#Auto\r\n" + autoFlag +
                                       "\r\n");
}

void writeDbSetting(const std::filesystem::path& folder, const std::string& host, const std::string& port) {
    const std::filesystem::path file = folder / "dbsetting.db";
    // Removed first so that CREATE TABLE starts on an empty file.
    std::filesystem::remove(file);
    sqlExec(file,
            "CREATE TABLE [parameter] (   [norva_database] CHAR(255),   [norva_username] CHAR(255),   "
            "[norva_password] CHAR(255),   [norva_server] CHAR(255),   [norva_ssh] CHAR(255),   "
            "[norva_port_local] CHAR(255),   [norva_port_remote] CHAR(255),   CONSTRAINT "
            "[sqlite_autoindex_parameter_1] PRIMARY KEY ([norva_database])); ");
    // norva_ssh is not named in the row, and norva_port_remote is stored as an empty string.
    sqlInsert(file, "parameter",
              {{"norva_database", "backend"},
               {"norva_username", Encrypt_IdEncoderXXE(fixtureValue("mariadb", "USER"))},
               {"norva_password", Encrypt_IdEncoderXXE(fixtureValue("mariadb", "PASSWORD"))},
               {"norva_server", Encrypt_IdEncoderXXE(host)},
               {"norva_port_local", Encrypt_IdEncoderXXE(port)},
               {"norva_port_remote", ""}});
}

}  // namespace norva::test
