#pragma once
// A fresh SQLite file per test, and a way to read it back through a separate
// connection, as another program would see it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/dataset/SqliteConnection.h"
#include "platform/dataset/SqliteQuery.h"
#include "platform/dataset/SqliteTable.h"

namespace norva::test {

class SqliteFileTest : public ::testing::Test {
protected:
    TempDir dir{"norva-dataset"};
    std::string path = (dir / "parameter.db").string();
    SqliteConnection conn;

    void SetUp() override {
        conn.database = path;
        conn.forceCreate = true;
        conn.open();
        conn.forceCreate = false;
    }

    void exec(const std::string& sql) { conn.execute(sql); }

    // Every row of `sql` as "a|b|c", NULL shown as <null>.
    std::vector<std::string> readBack(const std::string& sql) {
        SqliteConnection other(path);
        SqliteQuery q(other, "qCheck");
        q.setSQL(sql);
        q.open();
        std::vector<std::string> rows;
        for (q.first(); !q.eof(); q.next()) {
            std::string line;
            for (int i = 0; i < q.fieldCount(); ++i) {
                if (i) line += "|";
                line += q.field(i).isNull() ? "<null>" : q.field(i).asString();
            }
            rows.push_back(line);
        }
        return rows;
    }

    // The `parameter` table as the program's upgrade leaves it.
    void createParameterTable() {
        exec(
            "CREATE TABLE \"parameter\" (  [ExtractPath] CHAR(100),   [ftp_enable] SMALLINT DEFAULT 0,   "
            "[ftp_host] CHAR(50),   [ftp_username] CHAR(30),   [ftp_password] CHAR(30),   [ftp_changedir] CHAR(30),   "
            "[ftp_portno] INT DEFAULT 21,   [version_no] INT DEFAULT 1,  "
            "CONSTRAINT [sqlite_autoindex_parameter_1] PRIMARY KEY ([ExtractPath]))");
    }
};

}  // namespace norva::test
