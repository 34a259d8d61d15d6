#pragma once
// A session on the test MariaDB server of a fixture, as the program opens its own.
#include <string>

#include "BenchSupport.h"
#include "platform/mysql/MysqlConnection.h"

namespace norva::bench {

inline void connectToFixture(norva::MysqlConnection& conn, FixtureEnv& env) {
    conn.server = env["HOST"];
    conn.port = std::stoi(env["PORT"]);
    conn.username = env["USER"];
    conn.password = env["PASSWORD"];
    conn.database = env["DATABASE"];
    conn.connect();
}

}  // namespace norva::bench
