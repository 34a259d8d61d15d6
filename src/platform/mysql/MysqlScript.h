#pragma once
// Runs a script of several MySQL statements on one session, one statement at
// a time, split as the `mariadb` command-line client splits a script. A
// statement that fails is reported and the script goes on with the next one.
#include <functional>
#include <string>

#include "platform/mysql/MysqlConnection.h"

namespace norva {

class MysqlScript {
public:
    explicit MysqlScript(std::string componentName = "MyScript") : name(std::move(componentName)) {}
    MysqlScript(MysqlConnection& conn, std::string componentName = "MyScript")
        : name(std::move(componentName)), connection(&conn) {}

    std::string name;
    MysqlConnection* connection = nullptr;
    // The script in UTF-8.
    std::string sql;
    // Called with the message of each failing statement; the run then goes on.
    // Without a handler a failing statement ends the run with its error.
    std::function<void(const std::string& message)> onError;

    // Connects first when the session is not open (a failure there raises:
    // the script as a whole has failed), then sends the statements in order.
    // A statement on which the server ends the session raises too.
    void run();
};

}  // namespace norva
