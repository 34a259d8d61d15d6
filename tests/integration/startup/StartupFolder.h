#pragma once
// A throwaway installation for start-up tests: an executable folder and a working
// folder five levels below a common root, so that every dbsetting.db candidate
// (beside the executable, then five to one folders up) lies inside the root.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace norva::test {

struct ServerAccount {
    std::string host, user, password, database;
    int port = 0;
};
// The account of the MariaDB fixture.
ServerAccount fixtureAccount();

// A dbsetting.db at file with one row (values encoded as the program stores them).
void writeDbSetting(const std::filesystem::path& file, const std::string& key, const std::string& server,
                    const std::string& user, const std::string& password, const std::string& port);

// MyIP.txt with these lines, each followed by CR LF.
void writeMyIp(const std::filesystem::path& file, const std::vector<std::string>& lines);

// How many of this process's descriptors have the file open.
int openHandles(const std::filesystem::path& file);

// Every file below a folder, relative to it (for "nothing was created" checks).
std::vector<std::string> filesBelow(const std::filesystem::path& folder);

class StartupFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The executable's folder with its trailing "/".
    std::string exeFolder() const { return exe.string() + "/"; }
    // The working folder n levels up (0: the working folder itself).
    std::filesystem::path up(int levels) const;

    // A complete installation for the fixture's server: dbsetting.db beside the
    // executable with the "backend" row, MyIP.txt naming `database` (the fixture's
    // when empty) and a current parameter.db without rows.
    void install(const std::string& database = {}, const std::string& autoFlag = "0");

    TempDir root{"norva-startup"};
    std::filesystem::path exe;  // root/app
    std::filesystem::path cwd;  // root/w1/w2/w3/w4/w5
    std::filesystem::path dbsetting() const { return exe / "dbsetting.db"; }
    std::filesystem::path parameterDb() const { return exe / "parameter.db"; }
    std::filesystem::path myIp() const { return exe / "MyIP.txt"; }

private:
    std::filesystem::path previousCwd_;
};

}  // namespace norva::test
