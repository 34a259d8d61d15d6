// norva-demo-setup <folder> <definitions.sql> <host> <port> <user> <password-file>
// Writes <folder>/dbsetting.db with the "backend" row (values stored encoded, as
// the program reads them) and <folder>/parameter.db from <definitions.sql>.
// The password is read from a file so that it never shows in a process list.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dbshared/zq_database.h"
#include "dbshared/zq_format.h"
#include "platform/dataset/SqliteConnection.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string firstLine(std::string s) {
    const auto end = s.find_first_of("\r\n");
    return end == std::string::npos ? s : s.substr(0, end);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::cerr << "usage: norva-demo-setup <folder> <definitions.sql> <host> <port> <user> <password-file>\n";
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        const std::string password = firstLine(readAll(argv[6]));

        const auto settings = folder / "dbsetting.db";
        std::filesystem::remove(settings);
        // The account's password is in the file, only encoded: readable by the owner
        // alone from the first byte on (SQLite gives its journal the same mode).
        const int fd = ::open(settings.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("cannot create " + settings.string());
        const bool ownerOnly = ::fchmod(fd, 0600) == 0;
        ::close(fd);
        if (!ownerOnly) throw std::runtime_error("cannot restrict " + settings.string());
        norva::SqliteConnection lite(settings.string());
        lite.forceCreate = true;
        lite.execute(norva::norva_settings_table_sql());
        lite.execute(
            "insert into parameter (norva_database, norva_username, norva_password, norva_server, "
            "norva_port_local, norva_port_remote) values (?, ?, ?, ?, ?, ?)",
            {std::string("backend"), norva::Encrypt_IdEncoderXXE(argv[5]), norva::Encrypt_IdEncoderXXE(password),
             norva::Encrypt_IdEncoderXXE(argv[3]), norva::Encrypt_IdEncoderXXE(argv[4]), std::string()});
        lite.close();

        const auto definitions = folder / "parameter.db";
        std::filesystem::remove(definitions);
        sqlite3* db = nullptr;
        if (sqlite3_open(definitions.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create parameter.db");
        char* err = nullptr;
        const std::string script = readAll(argv[2]);
        if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string message = err ? err : "unknown error";
            sqlite3_free(err);
            sqlite3_close(db);
            throw std::runtime_error("parameter.db: " + message);
        }
        sqlite3_close(db);
    } catch (const std::exception& e) {
        std::cerr << "norva-demo-setup: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
