#pragma once
// The start-up files of a program folder pointed at the MariaDB test server.
#include <filesystem>
#include <string>

namespace norva::test {

// MyIP.txt: the eight lines, CR LF, with this database and Auto flag.
void writeMyIp(const std::filesystem::path& folder, const std::string& database, const std::string& autoFlag);

// dbsetting.db with the "backend" row: the fixture's account, stored encoded, at
// `host` and `port` (an existing file is replaced).
void writeDbSetting(const std::filesystem::path& folder, const std::string& host, const std::string& port);

}  // namespace norva::test
