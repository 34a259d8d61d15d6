// RAW header/detail/footer layouts: per pending row the row's user variables, then
// the header, detail and (when given) footer queries written as delimited lines.
// "Single" gathers every row in one file; "Multiple" writes one file per row, into
// per-row archives or one shared archive.
#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

#include "app/DefinitionFlags.h"
#include "app/ExportRunner.h"
#include "app/RawTextFile.h"
#include "platform/text/CaseFold.h"
#include "platform/text/PathParts.h"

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

// The files one "Multiple" run writes and delivers, each name at most once: a later
// row that named a file again would overwrite an earlier row's file (or, in a shared
// archive, be skipped as a duplicate entry) before it is delivered, and every row
// would still be marked delivered. Names are compared with letter case ignored for
// every letter: in a Windows folder, on many FTP servers and in the archive, names
// that differ only in case are one file.
class RunNames {
public:
    // A text file or archive this run writes, as the path it is written at.
    void claimFile(const std::string& path, int row) {
        claim(files_, std::filesystem::path(path).lexically_normal().string(), path, row, "name the file");
    }
    // An entry of the shared archive.
    void claimEntry(const std::string& path, const std::string& archive, int row) {
        const std::string name = text::fileNamePart(path);
        claim(entries_, name, name, row, "put a file named", " into the archive \"" + archive + "\"");
    }
    // A file uploaded under `remoteName`: a later one of that name would replace it on the server.
    void claimUpload(const std::string& remoteName, int row) {
        claim(uploads_, remoteName, remoteName, row, "upload a file named");
    }

private:
    // The first row that claimed a name, with the name as it was compared and as shown.
    struct Claim {
        int row;
        std::string name;
        std::string shown;
    };
    static void claim(std::map<std::string, Claim>& taken, const std::string& name, const std::string& shown, int row,
                      const std::string& what, const std::string& where = {}) {
        const auto [at, fresh] = taken.emplace(text::foldCase(name), Claim{row, name, shown});
        if (fresh) return;
        const Claim& first = at->second;
        const std::string rows = first.row == row ? "Pending row " + std::to_string(row) + " would twice"
                                                  : "Pending rows " + std::to_string(first.row) + " and " +
                                                        std::to_string(row) + " both";
        // A name in another case is shown as the first row gave it too.
        std::string otherCase;
        if (first.name != name)
            otherCase = " (row " + std::to_string(first.row) + " as \"" + first.shown + "\"; letter case is ignored)";
        throw std::runtime_error(rows + " " + what + " \"" + shown + "\"" + where + otherCase +
                                 ": the export stops before anything is uploaded");
    }
    std::map<std::string, Claim> files_, entries_, uploads_;
};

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
    // What a "Multiple" run without a shared archive delivers, in row order: the path of
    // each row's archive or text file.
    std::vector<std::string> rowDeliveries;
    RunNames runNames;
    const Field& ftpEnable = TParameter.fieldByName("ftp_enable");
    const bool ftp = flagEquals(ftpEnable, 1);
    const bool upload = ftp || flagEquals(ftpEnable, 2);
    // The name a file of this run gets on the server: FTP stores the name relative to
    // the extract folder, SFTP the bare name.
    const auto remoteName = [&](const std::string& path) {
        return ftp ? std::filesystem::path(path.substr(extractPath.size())).lexically_normal().string()
                   : text::fileNamePart(path);
    };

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
            // A repeated name stops here, before the earlier row's file is overwritten.
            runNames.claimFile(sFileName, row);
            if (zipWanted && !perRowZip) runNames.claimEntry(sFileName, extractPath + getSingleZipFilename, row);
            if (upload && !zipWanted) runNames.claimUpload(remoteName(sFileName), row);
            sTextFile.create(sFileName);
        }
        view.setProgress(row, rows);

        setRowVariables();

        writeSection(qHeader, queryHeader, sTextFile, getActDelimeter, withFieldName);
        writeSection(qDetail, queryDetail, sTextFile, getActDelimeter, withFieldName);
        if (!queryFooter.empty()) writeSection(qFooter, queryFooter, sTextFile, getActDelimeter, withFieldName);

        if (!isMultipleFile) continue;
        sTextFile.close();
        std::string delivered = sFileName;
        if (zipWanted) {
            if (perRowZip) {
                const std::string rowZip = extractPath + rawZipName(extractPath, qPending, fieldName4ZipFileName);
                runNames.claimFile(rowZip, row);
                if (upload) runNames.claimUpload(remoteName(rowZip), row);
                CreateZipFile(sFileName, extractPath, rowZip.substr(extractPath.size()), true, true);
                delivered = rowZip;
            } else {
                const bool first = row == 1;
                const bool last = row == rows;
                if (first) {
                    getSingleZipFilename = rawZipName(extractPath, qPending, fieldName4ZipFileName);
                    runNames.claimFile(extractPath + getSingleZipFilename, row);
                }
                CreateZipFile(sFileName, extractPath, getSingleZipFilename, last, first);
            }
        }
        rowDeliveries.push_back(delivered);
    }

    if (isMultipleFile) {
        UpdateMInfo("Multiple File process..");
        bool UploadSuccess = false;
        try {
            // The shared archive once, or each row's own file, each from where it was written.
            if (!getSingleZipFilename.empty())
                uploadWritten("", extractPath + getSingleZipFilename);
            else
                for (const std::string& path : rowDeliveries) uploadWritten("", path);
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
            uploadWritten("run_HeadDetail", extractPath + getSingleZipFilename);
        }
        FinalQueryExec();
    } catch (const std::exception&) {
        UpdateMInfo("Failed upload..");
        if (!getSingleZipFilename.empty()) removeFailedArchive(extractPath + getSingleZipFilename);
    }
}

}  // namespace norva
