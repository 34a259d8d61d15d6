#include "app/ExportRunner.h"

#include "app/MyIpFile.h"
#include "dbshared/zq_database.h"

namespace norva {

ExportRunner::ExportRunner(RunnerView& view_, Dialogs& dialogs_, std::string exeFolder_)
    : view(view_),
      dialogs(dialogs_),
      exeFolder(std::move(exeFolder_)),
      TQuery(Lite, "query", "TQuery"),
      TParameter(Lite, "parameter", "TParameter"),
      qGeneral(Mysql, "qGeneral"),
      qPending(Mysql, "qPending"),
      qHeader(Mysql, "qHeader"),
      qDetail(Mysql, "qDetail"),
      qLiteGen(Lite, "qLiteGen"),
      qFooter(Mysql, "qFooter"),
      qCreateTempTable(Lite, "qCreateTempTable"),
      MyScript(Mysql),
      qQueryLoop(Mysql, "qQueryLoop")
{
    // Layout values; FormCreate replaces them before first use.
    Mysql.database = "backend";
    Mysql.username = "root";
    Mysql.server = "localhost";

    TParameter.orderFields = "ExtractPath";
    qCreateTempTable.setSQL(createParameterTmpSql());

    TQuery.afterInsert = [this](Dataset& ds) { TQueryAfterInsert(ds); };
    TQuery.beforePost = [this](Dataset& ds) { TQueryBeforePost(ds); };
    bindTransferEvents();
}

ExportRunner::~ExportRunner() = default;

const std::string& ExportRunner::createParameterTmpSql()
{
    static const std::string sql =
        "CREATE TABLE \"parameter_tmp\" (\r\n"
        "  [ExtractPath] CHAR(100), \r\n"
        "  [ftp_enable] SMALLINT DEFAULT 0, \r\n"
        "  [ftp_host] CHAR(50), \r\n"
        "  [ftp_username] CHAR(30), \r\n"
        "  [ftp_password] CHAR(30), \r\n"
        "  [ftp_changedir] CHAR(30), \r\n"
        "  [ftp_portno] INT DEFAULT 21, \r\n"
        "  [version_no] INT DEFAULT 1,\r\n"
        "  CONSTRAINT [sqlite_autoindex_parameter_1] PRIMARY KEY ([ExtractPath]));\r\n";
    return sql;
}

void ExportRunner::FormCreate()
{
    const MyIpSettings myIp = readOrCreateMyIp(exeFolder + "MyIP.txt");

    Mysql.database = myIp.databaseName;
    // The credentials always come from the "backend" row, whatever database line 2 names.
    norva_assign_mysql_parameter(false, true, "dbsetting.db", myIp.server, "backend", Mysql,
                                 SettingsHost{exeFolder, &dialogs, [this] { view.requestQuit(); }});

    Lite.database = exeFolder + "parameter.db";
    if (myIp.autoFlag == "1") view.setAutoChecked(true);

    upgradeParameterDb();

    TQuery.open();
    TParameter.open();
    view.clearLog();
}

void ExportRunner::liteGenExecute(const std::string& sql)
{
    qLiteGen.close();
    qLiteGen.setSQL(sql);
    qLiteGen.execute();
}

void ExportRunner::upgradeParameterDb()
{
    // Each probe opens a one-row SELECT of a newer column; any failure adds what is missing.
    const auto probe = [this](const char* sql) {
        qLiteGen.close();
        qLiteGen.setSQL(sql);
        try {
            qLiteGen.open();
            return true;
        } catch (const std::exception&) {
            qLiteGen.close();
            return false;
        }
    };

    if (!probe("select QueryFooter from query limit 1")) liteGenExecute("alter table query add QueryFooter text");
    if (!probe("select SingleZipFile from query limit 1"))
        liteGenExecute("alter table query add SingleZipFile integer default 0");
    if (!probe("select version_no from parameter limit 1")) rebuildParameterTable();
    if (!probe("select ExtractEngine from query limit 1"))
        liteGenExecute("alter table query add ExtractEngine varchar(20) default \"RAW\"");
    if (!probe("select rtm_filename from query limit 1"))
        liteGenExecute("alter table query add rtm_filename varchar(100)");
    if (!probe("select set_disable from query limit 1")) {
        liteGenExecute("alter table query add set_disable integer default 0");
        liteGenExecute("alter table query add set_var_query_bf_pending text");
    }
    qLiteGen.close();
}

void ExportRunner::rebuildParameterTable()
{
    // One transaction: parameter ends fully rebuilt or exactly as it was, never with
    // its rows left only in parameter_tmp.
    Lite.begin();
    try {
        liteGenExecute("alter table parameter add version_no integer default 1");
        qCreateTempTable.close();
        qCreateTempTable.execute();
        liteGenExecute("insert into parameter_tmp select * from parameter;");
        liteGenExecute("drop table parameter;");
        liteGenExecute("alter table parameter_tmp rename to parameter;");
        Lite.commit();
    } catch (...) {
        try {
            if (Lite.inTransaction()) Lite.rollback();
        } catch (const std::exception&) {
            // The statement's own error is the one to report.
        }
        throw;
    }
}

void ExportRunner::put_memo_info(const std::string& getText)
{
    view.appendLog(getText);
    view.repaintLog();
}

void ExportRunner::UpdateMInfo(const std::string& getString)
{
    view.appendLog(getString);
    view.repaintLog();
}

}  // namespace norva
