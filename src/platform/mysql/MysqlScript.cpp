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
            if (!onError) throw;
            onError(e.what());
        }
    }
}

}  // namespace norva
