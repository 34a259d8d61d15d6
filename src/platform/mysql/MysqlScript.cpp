#include "platform/mysql/MysqlScript.h"

#include "platform/mysql/ScriptSplitter.h"

namespace norva {

void MysqlScript::run() {
    if (!connection) throw DatasetError(name + ": No connection");
    if (!connection->connected()) connection->connect();
    for (const std::string& statement : splitMysqlScript(sql)) {
        try {
            connection->execute(statement);
        } catch (const MysqlError& e) {
            // A session that the server ended fails the script as a whole: the
            // statements after it must not run without those before it.
            if (!onError || !connection->connected()) throw;
            onError(e.what());
        }
    }
}

}  // namespace norva
