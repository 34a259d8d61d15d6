/*
 * Builds the runner's components on two connections, Lite for parameter.db and Mysql for the
 * server, and hooks TQuery's insert and post events to the definition rules. FormCreate sets what
 * the exports read: it reads MyIP.txt, assigns the MySQL credentials, points Lite at parameter.db,
 * brings that file's schema up to date and opens both tables. The upgrade probes for newer columns
 * and adds each missing one, except that parameter is rebuilt in one transaction; a failed rebuild
 * raises with repair advice found by querying the file. Log lines go to the view and are repainted
 * as they come.
 */
#include "app/ExportRunner.h"

#include <stdexcept>
#include <vector>

#include "app/MyIpFile.h"
#include "dbshared/zq_database.h"

namespace norva {

// Members are built in their declared order, so Lite exists before TQuery, and Mysql exists before
// TParameter and the MySQL queries bound to it.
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
      qQueryLoop(Mysql, "qQueryLoop") {
    // Layout values; FormCreate replaces them before first use.
    Mysql.database = "backend";
    Mysql.username = "root";
    Mysql.server = "localhost";

    TParameter.orderFields = "ExtractPath";
    qPending.rowsOf = "the pending query";
    qHeader.rowsOf = "the header query";
    qDetail.rowsOf = "the detail query";
    qFooter.rowsOf = "the footer query";
    qQueryLoop.rowsOf = "the loop query";
    // Held here and executed only by rebuildParameterTable.
    qCreateTempTable.setSQL(createParameterTmpSql());

    // Inserting a definition row fills in its defaults; posting one tidies and checks it first.
    TQuery.afterInsert = [this](Dataset& ds) { TQueryAfterInsert(ds); };
    TQuery.beforePost = [this](Dataset& ds) { TQueryBeforePost(ds); };
    bindTransferEvents();
}

ExportRunner::~ExportRunner() = default;

// Built once, on the first call. Eight columns with ExtractPath as primary key, so rows of
// parameter sharing an ExtractPath make the copy into it fail.
const std::string& ExportRunner::createParameterTmpSql() {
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

void ExportRunner::FormCreate() {
    // exeFolder ends in "/", so the file is read from beside the executable.
    const MyIpSettings myIp = readOrCreateMyIp(exeFolder + "MyIP.txt");

    Mysql.database = myIp.databaseName;
    // The credentials always come from the "backend" row, whatever database line 2 names.
    norva_assign_mysql_parameter(false, true, "dbsetting.db", myIp.server, "backend", Mysql,
                                 SettingsHost{exeFolder, &dialogs, [this] { view.requestQuit(); }});

    Lite.database = exeFolder + "parameter.db";
    // Only the exact text "1" turns auto on; anything else leaves the box as it is.
    if (myIp.autoFlag == "1") view.setAutoChecked(true);

    // Runs before the tables open, so they see the columns it adds.
    upgradeParameterDb();

    TQuery.open();
    TParameter.open();
    view.clearLog();
}

void ExportRunner::liteGenExecute(const std::string& sql) {
    qLiteGen.close();
    qLiteGen.setSQL(sql);
    qLiteGen.execute();
}

void ExportRunner::upgradeParameterDb() {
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
    // A missing version_no calls for the full rebuild rather than one added column.
    if (!probe("select version_no from parameter limit 1")) rebuildParameterTable();
    if (!probe("select ExtractEngine from query limit 1"))
        liteGenExecute("alter table query add ExtractEngine varchar(20) default \"RAW\"");
    if (!probe("select rtm_filename from query limit 1"))
        liteGenExecute("alter table query add rtm_filename varchar(100)");
    // One probe covers two columns, which are added together.
    if (!probe("select set_disable from query limit 1")) {
        liteGenExecute("alter table query add set_disable integer default 0");
        liteGenExecute("alter table query add set_var_query_bf_pending text");
    }
    qLiteGen.close();
}

void ExportRunner::rebuildParameterTable() {
    // One transaction: parameter ends fully rebuilt or exactly as it was, never with
    // its rows left only in parameter_tmp.
    Lite.begin();
    try {
        // Added first, so that select * on a table of the seven delivered columns yields the same
        // eight columns, in order, as parameter_tmp.
        liteGenExecute("alter table parameter add version_no integer default 1");
        qCreateTempTable.close();
        qCreateTempTable.execute();
        liteGenExecute("insert into parameter_tmp select * from parameter;");
        liteGenExecute("drop table parameter;");
        liteGenExecute("alter table parameter_tmp rename to parameter;");
        Lite.commit();
    } catch (const std::exception& e) {
        try {
            // A rollback error is swallowed, so the statement's own error is the one raised.
            if (Lite.inTransaction()) Lite.rollback();
        } catch (const std::exception&) {
            // The statement's own error is the one to report.
        }
        // The same failure comes back at every start until the file is repaired: say how,
        // on a line of its own after the engine's sentence (given its full stop, as the box would).
        throw std::runtime_error(Dialogs::standardErrorText(e.what()) + "\n" + parameterRepairAdvice());
    }
}

std::string ExportRunner::parameterRepairAdvice() {
    // The first column of every row of a statement on parameter.db.
    const auto column = [this](const std::string& sql) {
        std::vector<std::string> values;
        qLiteGen.close();
        qLiteGen.setSQL(sql);
        qLiteGen.open();
        for (; !qLiteGen.eof(); qLiteGen.next()) values.push_back(qLiteGen.field(0).asString());
        qLiteGen.close();
        return values;
    };
    const std::vector<std::string> delivered = {"ExtractPath",  "ftp_enable",    "ftp_host",  "ftp_username",
                                                "ftp_password", "ftp_changedir", "ftp_portno"};
    std::string columnList;
    for (const std::string& c : delivered) columnList += (columnList.empty() ? "" : ", ") + c;

    std::vector<std::string> repairs;
    try {
        // A leftover parameter_tmp makes the create statement fail.
        if (!column("select name from sqlite_master where name = 'parameter_tmp'").empty())
            repairs.push_back("drop the table parameter_tmp left over from an earlier attempt");
        // Finds the first ExtractPath held by more than one row, which would break the primary key
        // during the copy.
        const auto twice = column(
            "select ExtractPath from parameter where ExtractPath is not null group by ExtractPath "
            "having count(*) > 1 order by ExtractPath limit 1");
        if (!twice.empty())
            repairs.push_back("give each row its own ExtractPath (\"" + twice.front() + "\" is in more than one row)");
        // Any column count other than seven breaks the column-for-column copy.
        if (column("select name from pragma_table_info('parameter')").size() != delivered.size())
            repairs.push_back("leave it exactly the columns " + columnList + ", in this order");
    } catch (const std::exception&) {
        // The file cannot be read either: the general advice below stands.
        qLiteGen.close();
    }
    std::string advice = Lite.database + ": the table parameter could not be rebuilt and is left as it was; ";
    if (repairs.empty()) {
        advice += "check with an SQLite tool that the file can be written, that parameter has exactly the columns " +
                  columnList +
                  " with a different ExtractPath in each row, that no table parameter_tmp is left and that no view or "
                  "trigger refers to parameter";
    } else {
        advice += "repair it with an SQLite tool: ";
        // Repairs are joined with "; ", for example "drop the table parameter_tmp ...; give each
        // row its own ExtractPath ...".
        for (std::size_t i = 0; i < repairs.size(); ++i) advice += (i ? "; " : "") + repairs[i];
    }
    return advice + ". Every start stops here until then.";
}

// Each line is repainted as it is appended, so it shows while the export is still running.
void ExportRunner::put_memo_info(const std::string& getText) {
    view.appendLog(getText);
    view.repaintLog();
}

void ExportRunner::UpdateMInfo(const std::string& getString) { put_memo_info(getString); }

}  // namespace norva
