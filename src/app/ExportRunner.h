#pragma once
// The export runner: every component the main window owns for the whole run, the
// start-up (FormCreate) and the export routines. Plain C++ without widgets; TFMain
// owns one and wires it to its controls through RunnerView.
#include <functional>
#include <string>

#include "app/RunnerView.h"
#include "platform/dataset/SqliteConnection.h"
#include "platform/dataset/SqliteQuery.h"
#include "platform/dataset/SqliteTable.h"
#include "platform/mysql/MysqlConnection.h"
#include "platform/mysql/MysqlQuery.h"
#include "platform/mysql/MysqlScript.h"
#include "platform/report/Report.h"
#include "platform/transfer/ftp/FtpUploader.h"
#include "platform/transfer/ssh/SftpUploader.h"
#include "platform/ui/Dialogs.h"
#include "platform/zip/ZipPacker.h"

class QObject;

namespace norva {

class ExportRunner {
public:
    // exeFolder: the executable's folder with its trailing "/".
    ExportRunner(RunnerView& view, Dialogs& dialogs, std::string exeFolder);
    ~ExportRunner();
    ExportRunner(const ExportRunner&) = delete;
    ExportRunner& operator=(const ExportRunner&) = delete;

    // The statement text held by qCreateTempTable: ten lines, each ended by CR LF.
    static const std::string& createParameterTmpSql();

    // --- What the windows use ---

    // TQuery and TParameter, for the windows' grids and data-aware controls.
    Dataset& queryTable() { return TQuery; }
    Dataset& parameterTable() { return TParameter; }
    // The report's windows (preview, print dialog, designer); the main window's,
    // or a test's stand-in.
    void setReportUi(ReportUi* ui) { ppReport.ui = ui; }
    // Reports an SSH connection that the server has closed meanwhile ("SSH Disconnected").
    void checkSshConnection() { ScSFTP.checkConnection(); }
    // The transfer login test on the current parameter row as it stands: by FTP
    // (ftpEnable 1) or SSH (2), it closes a connection left open, connects and logs
    // in, calls whileConnected with the connection open, and disconnects. Returns
    // false when the transfer fails (the server, the login, the settings' port or
    // password); any other failure raises.
    bool loginTest(int ftpEnable, const std::function<void()>& whileConnected);
    // The report designer on the current definition's template: the pending query
    // alone is opened, the template and output names are set as the report engine
    // sets them, and the designer, owned by `owner` (the window it is opened from),
    // learns the columns of this definition's queries.
    void designTemplate(QObject* owner);

    // --- Operations, in the main window's declared order ---

    // New-record defaults and required-field checks of TQuery (DefinitionRules.cpp).
    void TQueryAfterInsert(Dataset& DataSet);
    void TQueryBeforePost(Dataset& DataSet);

    // The start-up: MyIP.txt, MySQL credentials and connection, parameter.db and its
    // upgrade, both tables opened, log cleared. Raises on failure (SilentAbort after a
    // box of its own); later steps then do not run.
    void FormCreate();

    // One export of the current definition (ExportRun.cpp).
    void ExtractFile();
    // RAW single file (RawSingleFile.cpp).
    void run_singlefile();
    // RAW header/detail/footer layout (HeadDetail.cpp).
    void run_HeadDetail(bool isMultipleFile);
    // Sets the MySQL user variable named by the definition column getFieldName (ExportRun.cpp).
    void SetVar(const std::string& getFieldName);
    // Puts getFileName into the archive getActualZipFilename in getZipFolder (Transfer.cpp).
    void CreateZipFile(const std::string& getFileName, const std::string& getZipFolder,
                       const std::string& getActualZipFilename, bool getSaveZip, bool getDeleteZipFile);
    // Log: appends one line to the memo, painted at most every 40 ms while an export
    // runs (RunnerView::repaintLog).
    void put_memo_info(const std::string& getText);
    // FTP status line into the log (Transfer.cpp).
    void IdFTPStatus(const std::string& AStatusText);
    // FTP upload of ExtractPath + getFileName under the name getFileName (Transfer.cpp).
    void UploadFile(const std::string& getFileName);
    // SFTP upload to ftp_changedir + the name part of getFileName, read from the path
    // getFileName gives, or from ExtractPath for a bare name (Transfer.cpp).
    void UploadSFTPFile(const std::string& getFileName);
    // Log: the same as put_memo_info.
    void UpdateMInfo(const std::string& getString);
    // The Test action on the current definition (ExportRun.cpp).
    void BTestClick();
    // One tick of the auto timer, after the window has disabled the timer.
    void TimerAutoTimer();
    // The definition's closing statement (ExportRun.cpp).
    void FinalQueryExec();

    // The transfer columns of the current parameter row as it stands (unsaved
    // changes included), password in clear: for the uploads and the login test.
    FtpSettings ftpSettings();
    SftpSettings sftpSettings();

    // SSH/SFTP event handlers (Transfer.cpp).
    void ScSSHClientServerKeyValidate(const std::string& NewServerKey, bool& Accept);
    void ScSFTPClientError(const std::string& Operation, const std::string& FileName, int ErrorCode,
                           const std::string& ErrorMessage, bool& Fail);
    void ScSSHClientAfterConnect();
    void ScSFTPClientFileName(const std::string& SrcFileName, std::string& DestFileName);
    void ScSFTPClientSuccess(const std::string& Operation, const std::string& FileName, const std::string& Message);
    void ScSSHClientAfterDisconnect();

private:
    // The tests' seam: the components by name (app/RunnerParts.h).
    friend struct RunnerParts;

    RunnerView& view;
    Dialogs& dialogs;
    const std::string exeFolder;

    // --- Components, under their names on the main window ---
    SqliteConnection Lite;   // parameter.db beside the executable; never created
    SqliteTable TQuery;      // table query, stored order: the definition being run or edited
    MysqlConnection Mysql;   // the one MySQL connection
    SqliteTable TParameter;  // table parameter ordered by ExtractPath: the settings in force
    MysqlQuery qGeneral;     // single statements: user variables, closing statement
    MysqlQuery qPending;     // a definition's pending query
    MysqlQuery qHeader;
    MysqlQuery qDetail;
    SqliteQuery qLiteGen;  // column probes and upgrade statements on parameter.db
    MysqlQuery qFooter;
    SqliteQuery qCreateTempTable;  // holds the creation of parameter_tmp
    MysqlScript MyScript;          // set_var_query_bf_pending, statement by statement
    MysqlQuery qQueryLoop;         // a definition's loop query

    // --- Packing and transfer components ---
    ZipPacker ABZip{[this](const std::string& line) { put_memo_info(line); }};
    FtpUploader IdFTP;    // the FTP client with its upload and login steps
    SftpUploader ScSFTP;  // ScSSHClient, ScSFTPClient and ScFileStorage1 with the upload steps

    // --- Report component: the pipelines over the four queries and the report ---
    DataPipeline DBQ1{"DBQ1", qPending};
    DataPipeline DBQ2{"DBQ2", qHeader};
    DataPipeline DBQ3{"DBQ3", qDetail};
    DataPipeline DBQ4{"DBQ4", qFooter};
    // Holds the main window's layout until the first template is loaded; its
    // windows are bound through setReportUi.
    Report ppReport{ppReportLayout(), {&DBQ1, &DBQ2, &DBQ3, &DBQ4}};

    // The export of a report definition: prints its template into a PDF file,
    // packs, uploads, runs the closing statement (ReportEngine.cpp).
    void runReportEngine();
    // ppReport's layout values on the main window (ReportEngine.cpp).
    static ReportTemplate ppReportLayout();
    // Step 8 of the start-up: the column probes and the statements that add what is missing.
    void upgradeParameterDb();
    // Probe 3's handler: version_no added and parameter rebuilt, in one transaction.
    void rebuildParameterTable();
    // After a failed rebuild: a line naming the file, the table and what to repair in it.
    std::string parameterRepairAdvice();
    // Binds the transfer components' events to the handlers below (Transfer.cpp).
    void bindTransferEvents();
    // Closes qLiteGen, sets its statement text and runs it.
    void liteGenExecute(const std::string& sql);
    // Sets the MySQL user variable `name` to `value` (Windows-1252 bytes) with one
    // escaped "set @name='value'" statement on qGeneral (ExportRun.cpp).
    void setUserVariable(const std::string& name, const std::string& value);
    // Every delivery goes through here: the upload, by ftp_enable (1 FTP, 2 SFTP, anything
    // else none), of the file this export wrote at writtenPath (ExtractPath + its name),
    // from that path and nowhere else. A non-empty `routine` logs "<routine> : FTP upload.."
    // or "... SFTP upload.." first (Transfer.cpp).
    void uploadWritten(const std::string& routine, const std::string& writtenPath);
    // Removes the archive of a failed delivery; a folder or link of that name stays (Transfer.cpp).
    static void removeFailedArchive(const std::string& path);

    // The steps of run_HeadDetail (HeadDetail.cpp), on one run's settings and the
    // state it carries from row to row.
    struct HeadDetailRun;
    void openHeadDetailFile(HeadDetailRun& run);
    void setPendingRowVariables();
    void writeHeadDetailSections(HeadDetailRun& run);
    void packHeadDetailRow(HeadDetailRun& run);
    void deliverMultipleRun(HeadDetailRun& run);
    void deliverSingleRun(HeadDetailRun& run);
};

}  // namespace norva
