#pragma once
// The seam through which tests and benchmarks reach the runner's components by
// their names, to set up a case or to look at what a routine left behind. The
// program itself drives the runner through its operations only.
#include "app/ExportRunner.h"

namespace norva {

struct RunnerParts {
    explicit RunnerParts(ExportRunner& runner)
        : Lite(runner.Lite),
          TQuery(runner.TQuery),
          Mysql(runner.Mysql),
          TParameter(runner.TParameter),
          qGeneral(runner.qGeneral),
          qPending(runner.qPending),
          qHeader(runner.qHeader),
          qDetail(runner.qDetail),
          qLiteGen(runner.qLiteGen),
          qFooter(runner.qFooter),
          qCreateTempTable(runner.qCreateTempTable),
          MyScript(runner.MyScript),
          qQueryLoop(runner.qQueryLoop),
          ABZip(runner.ABZip),
          IdFTP(runner.IdFTP),
          ScSFTP(runner.ScSFTP),
          DBQ1(runner.DBQ1),
          DBQ2(runner.DBQ2),
          DBQ3(runner.DBQ3),
          DBQ4(runner.DBQ4),
          ppReport(runner.ppReport) {}

    SqliteConnection& Lite;
    SqliteTable& TQuery;
    MysqlConnection& Mysql;
    SqliteTable& TParameter;
    MysqlQuery& qGeneral;
    MysqlQuery& qPending;
    MysqlQuery& qHeader;
    MysqlQuery& qDetail;
    SqliteQuery& qLiteGen;
    MysqlQuery& qFooter;
    SqliteQuery& qCreateTempTable;
    MysqlScript& MyScript;
    MysqlQuery& qQueryLoop;
    ZipPacker& ABZip;
    FtpUploader& IdFTP;
    SftpUploader& ScSFTP;
    DataPipeline& DBQ1;
    DataPipeline& DBQ2;
    DataPipeline& DBQ3;
    DataPipeline& DBQ4;
    Report& ppReport;
};

}  // namespace norva
