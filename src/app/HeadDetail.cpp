// RAW header/detail/footer layouts: per pending row the row's user variables, then
// the header, detail and (when given) footer queries written as delimited lines.
// "Single" gathers every row in one file; "Multiple" writes one file per row, into
// per-row archives or one shared archive.
#include <algorithm>
#include <vector>

#include "app/DefinitionFlags.h"
#include "app/ExportRunner.h"
#include "app/RawTextFile.h"

namespace norva {
namespace {

// One section: the query run afresh with the definition's SQL, its column-name line
// when asked for (also without rows), then every row with every column.
void writeSection(MysqlQuery& query, const std::string& sql, RawTextFile& file, const std::string& delimiter,
                  bool withFieldName) {
    query.close();
    query.setSQL(sql);
    query.open();
    const std::vector<int> columns = rawWrittenColumns(query);
    if (withFieldName) file.writeColumnNames(query, columns, delimiter);
    for (query.first(); !query.eof(); query.next()) file.writeRow(query, columns, delimiter);
}

std::string withoutFolder(const std::string& name) {
    const auto cut = name.find_last_of('/');
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

void ExportRunner::run_HeadDetail(bool isMultipleFile) {
    const std::string extractPath = TParameter.fieldByName("ExtractPath").asString();
    const std::string fieldName4Filename = TQuery.fieldByName("FieldName4Filename").asString();
    const std::string fieldName4ZipFileName = TQuery.fieldByName("FieldName4ZipFileName").asString();
    const std::string queryHeader = TQuery.fieldByName("QueryHeader").asString();
    const std::string queryDetail = TQuery.fieldByName("QueryDetail").asString();
    const std::string queryFooter = TQuery.fieldByName("QueryFooter").asString();

    RawTextFile sTextFile;
    std::string sFileName;
    // "Single": one file, named from the first pending row before anything else.
    if (!isMultipleFile) {
        sFileName = rawFileName(extractPath, qPending, fieldName4Filename);
        sTextFile.create(sFileName);
    }

    const bool withFieldName = flagEquals(TQuery.fieldByName("WithFieldName"), 1);
    const bool zipWanted = !fieldName4ZipFileName.empty();
    // Only "Multiple" chooses between per-row archives and the shared one.
    const bool perRowZip = isMultipleFile && zipWanted && flagEquals(TQuery.fieldByName("SingleZipFile"), 0);
    const std::string getActDelimeter = rawDelimiter(TQuery.fieldByName("FieldDelimeter"));
    std::string getSingleZipFilename;
    // What a "Multiple" run without a shared archive delivers, in row order, each name once.
    std::vector<std::string> rowDeliveries;

    // The current pending row's user variables, for its sections and its closing statement.
    const auto setRowVariables = [this] {
        SetVar("SetVar1");
        SetVar("SetVar2");
        SetVar("SetVar3");
    };

    const int rows = qPending.recordCount();
    view.setProgress(0, rows);

    // An error that leaves the loop while the shared archive waits for its next row
    // must not leave that archive open: the next packing would write this run's
    // pending entry out and append to it, so a later run would deliver stale files.
    struct OpenArchiveGuard {
        ZipPacker& packer;
        ~OpenArchiveGuard() { packer.discardOpenArchive(); }
    } openArchiveGuard{ABZip};

    for (; !qPending.eof(); qPending.next()) {
        const int row = qPending.recNo();
        if (isMultipleFile) {
            sFileName = rawFileName(extractPath, qPending, fieldName4Filename);
            sTextFile.create(sFileName);
        }
        view.setProgress(row, rows);

        setRowVariables();

        writeSection(qHeader, queryHeader, sTextFile, getActDelimeter, withFieldName);
        writeSection(qDetail, queryDetail, sTextFile, getActDelimeter, withFieldName);
        if (!queryFooter.empty()) writeSection(qFooter, queryFooter, sTextFile, getActDelimeter, withFieldName);

        if (!isMultipleFile) continue;
        sTextFile.close();
        std::string delivered = sFileName.substr(extractPath.size());
        if (zipWanted) {
            if (perRowZip) {
                const std::string rowZip = rawZipName(extractPath, qPending, fieldName4ZipFileName);
                CreateZipFile(sFileName, extractPath, rowZip, true, true);
                delivered = rowZip;
            } else {
                const bool first = row == 1;
                const bool last = row == rows;
                if (first) getSingleZipFilename = rawZipName(extractPath, qPending, fieldName4ZipFileName);
                CreateZipFile(sFileName, extractPath, getSingleZipFilename, last, first);
            }
        }
        if (std::find(rowDeliveries.begin(), rowDeliveries.end(), delivered) == rowDeliveries.end())
            rowDeliveries.push_back(delivered);
    }

    const Field& ftpEnable = TParameter.fieldByName("ftp_enable");

    if (isMultipleFile) {
        UpdateMInfo("Multiple File process..");
        bool UploadSuccess = false;
        try {
            if (flagEquals(ftpEnable, 1) || flagEquals(ftpEnable, 2)) {
                const bool ftp = flagEquals(ftpEnable, 1);
                std::vector<std::string> uploads;
                if (!getSingleZipFilename.empty())
                    uploads.push_back(withoutFolder(getSingleZipFilename));
                else
                    uploads = rowDeliveries;
                for (const std::string& name : uploads) {
                    if (ftp)
                        UploadFile(name);
                    else
                        UploadSFTPFile(extractPath + name);
                }
            }
            UploadSuccess = true;
        } catch (const std::exception&) {
            UpdateMInfo("Failed upload..");
            if (!getSingleZipFilename.empty()) removeFailedArchive(extractPath + getSingleZipFilename);
        }
        if (!UploadSuccess) return;
        // Every row's closing statement sees that row's own user variables.
        for (qPending.first(); !qPending.eof(); qPending.next()) {
            setRowVariables();
            FinalQueryExec();
        }
        return;
    }

    UpdateMInfo("Single File process..");
    sTextFile.close();

    // Packing, upload and the closing statement: a failure is logged, the archive of
    // this export removed, and the closing statement never runs after it.
    try {
        if (zipWanted) {
            // The walk left qPending on its last row: the archive takes that row's name.
            getSingleZipFilename = rawZipName(extractPath, qPending, fieldName4ZipFileName);
            CreateZipFile(sFileName, extractPath, getSingleZipFilename, true, true);
            uploadByFtpEnable("run_HeadDetail", getSingleZipFilename, extractPath + getSingleZipFilename);
        }
        FinalQueryExec();
    } catch (const std::exception&) {
        UpdateMInfo("Failed upload..");
        if (!getSingleZipFilename.empty()) removeFailedArchive(extractPath + getSingleZipFilename);
    }
}

}  // namespace norva
