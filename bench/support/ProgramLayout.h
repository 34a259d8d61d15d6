#pragma once
// A program folder as an operator sets it up, for the benchmarks that run the
// program or its window: MyIP.txt, dbsetting.db and parameter.db with one RAW
// single-file definition, pointed at the benchmark's MariaDB and its table.
#include <filesystem>
#include <string>

#include "BenchSupport.h"

namespace norva::bench {

// Where a definition's file goes after it is written.
struct Upload {
    int ftpEnable = 0;  // 0 none, 2 SFTP
    std::string host, port, user, password, changedir;
};

// The table `bench` of `rows` rows (int, varchar(40), decimal, datetime, nullable
// text; latin1) on the mariadb fixture's server.
void fillBenchTable(FixtureEnv& mariadb, long rows);

// MyIP.txt (Auto ticked or not) and dbsetting.db with the "backend" row of the
// mariadb fixture's account.
void writeStartFiles(const std::filesystem::path& app, FixtureEnv& mariadb, bool autoRun);

// parameter.db with the output folder, `upload`, and one RAW single-file definition
// of `query`, whose column `fname` names the file (not written into it). Replaces
// an existing parameter.db.
void writeDefinition(const std::filesystem::path& app, const std::string& query,
                     const std::filesystem::path& extractFolder, const Upload& upload = {});

}  // namespace norva::bench
