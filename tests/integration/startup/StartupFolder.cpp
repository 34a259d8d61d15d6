/*
 * Builds the throwaway installation used by the start-up tests and the helpers that fill and
 * inspect it. SetUp creates root/app and root/w1/w2/w3/w4/w5, then makes w5 the process's working
 * folder until TearDown restores the previous one, so up() and any relative lookup depend on SetUp
 * having run. writeDbSetting and writeMyIp produce files as the program stores them, install
 * combines them with a parameter.db, and openHandles and filesBelow let tests check that files
 * were closed and nothing was created.
 */
#include "StartupFolder.h"

#include "ParameterDb.h"
#include "SqliteFile.h"
#include "dbshared/zq_database.h"
#include "dbshared/zq_format.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace norva::test {

ServerAccount fixtureAccount() {
    return ServerAccount{fixtureValue("mariadb", "HOST"), fixtureValue("mariadb", "USER"),
                         fixtureValue("mariadb", "PASSWORD"), fixtureValue("mariadb", "DATABASE"),
                         fixtureInt("mariadb", "PORT")};
}

void writeDbSetting(const fs::path& file, const std::string& key, const std::string& server, const std::string& user,
                    const std::string& password, const std::string& port) {
    // Creates the table with the program's own statement, then inserts one row with the key and
    // remote port plain and every other value encoded.
    sqlExec(file, norva_settings_table_sql());
    sqlInsert(file, "parameter",
              {{"norva_database", key},
               {"norva_username", Encrypt_IdEncoderXXE(user)},
               {"norva_password", Encrypt_IdEncoderXXE(password)},
               {"norva_server", Encrypt_IdEncoderXXE(server)},
               {"norva_port_local", Encrypt_IdEncoderXXE(port)},
               {"norva_port_remote", std::string()}});
}

void writeMyIp(const fs::path& file, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    writeFile(file, bytes);
}

// Counts entries of /proc/self/fd whose link target equals the file's canonical path; unreadable
// links are skipped, and a missing fd directory leaves the count at 0.
int openHandles(const fs::path& file) {
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(file, ec);
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkEc;
        const fs::path link = fs::read_symlink(entry.path(), linkEc);
        if (!linkEc && link == target) ++count;
    }
    return count;
}

// Collects every non-directory entry, sorted so that two listings compare equal whatever the
// iteration order.
std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

void StartupFolder::SetUp() {
    exe = root.path() / "app";
    cwd = root.path() / "w1" / "w2" / "w3" / "w4" / "w5";
    fs::create_directories(exe);
    fs::create_directories(cwd);
    // Saved so TearDown can restore it; the candidate search then starts from w5.
    previousCwd_ = fs::current_path();
    fs::current_path(cwd);
}

void StartupFolder::TearDown() { fs::current_path(previousCwd_); }

fs::path StartupFolder::up(int levels) const {
    fs::path p = cwd;
    // One parent_path per level, so up(5) is the root and up(0) the working folder itself.
    for (int i = 0; i < levels; ++i) p = p.parent_path();
    return p;
}

void StartupFolder::install(const std::string& database, const std::string& autoFlag) {
    const ServerAccount account = fixtureAccount();
    writeDbSetting(dbsetting(), "backend", account.host, account.user, account.password, std::to_string(account.port));
    writeMyIp(myIp(), {"#Database Name", database.empty() ? account.database : database, "#Server IP", "Localhost",
                       "#Port No", "3306", "#Auto", autoFlag});
    createParameterDb(parameterDb());
}

}  // namespace norva::test
