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
        const std::string rows =
            first.row == row ? "Pending row " + std::to_string(row) + " would twice"
                             : "Pending rows " + std::to_string(first.row) + " and " + std::to_string(row) + " both";
        // A name in another case is shown as the first row gave it too.
        std::string otherCase;
        if (first.name != name)
            otherCase = " (row " + std::to_string(first.row) + " as \"" + first.shown + "\"; letter case is ignored)";
        throw std::runtime_error(rows + " " + what + " \"" + shown + "\"" + where + otherCase +
                                 ": the export stops before anything is uploaded");
    }
    std::map<std::string, Claim> files_, entries_, uploads_;
};

// The shared archive still waiting for its next row when an error leaves the walk must
// not stay open: the next packing would write this run's pending entry out and append
// to it, so a later run would deliver stale files.
struct OpenArchiveGuard {
    ZipPacker& packer;
    ~OpenArchiveGuard() { packer.discardOpenArchive(); }
};

}  // namespace

// One header/detail run: the definition's settings, read once, and what the walk
// carries from row to row.
struct ExportRunner::HeadDetailRun {
    // The definition's names and queries.
    HeadDetailRun(const ExportRunner& runner, bool isMultipleFile)
        : multiple(isMultipleFile),
          extractPath(runner.TParameter.fieldByName("ExtractPath").asString()),
          fieldName4Filename(runner.TQuery.fieldByName("FieldName4Filename").asString()),
          fieldName4ZipFileName(runner.TQuery.fieldByName("FieldName4ZipFileName").asString()),
          queryHeader(runner.TQuery.fieldByName("QueryHeader").asString()),
          queryDetail(runner.TQuery.fieldByName("QueryDetail").asString()),
          queryFooter(runner.TQuery.fieldByName("QueryFooter").asString()),
          zipWanted(!fieldName4ZipFileName.empty()) {}

    // The flags, the delimiter and the row count, read after the "Single" file is
    // created, the layout's first step.
    void readLayout(const ExportRunner& runner) {
        withFieldName = flagEquals(runner.TQuery.fieldByName("WithFieldName"), 1);
        // Only "Multiple" chooses between per-row archives and the shared one.
        perRowZip = multiple && zipWanted && flagEquals(runner.TQuery.fieldByName("SingleZipFile"), 0);
        getActDelimeter = rawDelimiter(runner.TQuery.fieldByName("FieldDelimeter"));
        const Field& ftpEnable = runner.TParameter.fieldByName("ftp_enable");
        ftp = flagEquals(ftpEnable, 1);
        upload = ftp || flagEquals(ftpEnable, 2);
        rows = runner.qPending.recordCount();
    }

    // The name a file of this run gets on the server: FTP stores the name relative to
    // the extract folder, SFTP the bare name.
    std::string remoteName(const std::string& path) const {
        return ftp ? std::filesystem::path(path.substr(extractPath.size())).lexically_normal().string()
                   : text::fileNamePart(path);
    }

    const bool multiple;
    const std::string extractPath, fieldName4Filename, fieldName4ZipFileName;
    const std::string queryHeader, queryDetail, queryFooter;
    const bool zipWanted;
    bool withFieldName = false, perRowZip = false, ftp = false, upload = false;
    std::string getActDelimeter;
    int rows = 0;

    RawTextFile sTextFile;
    std::string sFileName;
    // The shared archive of "Multiple", or the one archive of "Single", inside the
    // extract folder; empty until it is named.
    std::string getSingleZipFilename;
    // What a "Multiple" run delivers, in row order: the shared archive once, or each
    // row's archive or text file, each as the path it was written at.
    std::vector<std::string> deliveries;
    RunNames names;
};

void ExportRunner::run_HeadDetail(bool isMultipleFile) {
    HeadDetailRun run(*this, isMultipleFile);
    // "Single": one file, named from the first pending row before anything else.
    if (!isMultipleFile) openHeadDetailFile(run);
    run.readLayout(*this);
    view.setProgress(0, run.rows);

    const OpenArchiveGuard openArchiveGuard{ABZip};
    for (; !qPending.eof(); qPending.next()) {
        if (isMultipleFile) openHeadDetailFile(run);
        view.setProgress(qPending.recNo(), run.rows);
        setPendingRowVariables();
        writeHeadDetailSections(run);
        if (isMultipleFile) packHeadDetailRow(run);
    }

    if (isMultipleFile)
        deliverMultipleRun(run);
    else
        deliverSingleRun(run);
}

// The text file named from the current pending row and created. In "Multiple" every
// name the row brings is claimed first: a repeated one stops here, before an earlier
// row's file is overwritten.
void ExportRunner::openHeadDetailFile(HeadDetailRun& run) {
    run.sFileName = rawFileName(run.extractPath, qPending, run.fieldName4Filename);
    if (run.multiple) {
        const int row = qPending.recNo();
        run.names.claimFile(run.sFileName, row);
        if (run.zipWanted && !run.perRowZip)
            run.names.claimEntry(run.sFileName, run.extractPath + run.getSingleZipFilename, row);
        if (run.upload && !run.zipWanted) run.names.claimUpload(run.remoteName(run.sFileName), row);
    }
    run.sTextFile.create(run.sFileName);
}

// The current pending row's user variables, for its sections and its closing statement.
void ExportRunner::setPendingRowVariables() {
    SetVar("SetVar1");
    SetVar("SetVar2");
    SetVar("SetVar3");
}

// The current row's header, detail and (when given) footer sections, into its file.
void ExportRunner::writeHeadDetailSections(HeadDetailRun& run) {
    writeSection(qHeader, run.queryHeader, run.sTextFile, run.getActDelimeter, run.withFieldName);
    writeSection(qDetail, run.queryDetail, run.sTextFile, run.getActDelimeter, run.withFieldName);
    if (!run.queryFooter.empty())
        writeSection(qFooter, run.queryFooter, run.sTextFile, run.getActDelimeter, run.withFieldName);
}

// "Multiple": the row's file closed and, when an archive is named, packed into the
// row's own archive or the shared one, which the first row names and starts afresh
// and the last row writes out.
void ExportRunner::packHeadDetailRow(HeadDetailRun& run) {
    const int row = qPending.recNo();
    run.sTextFile.close();
    if (!run.zipWanted) {
        run.deliveries.push_back(run.sFileName);
    } else if (run.perRowZip) {
        const std::string rowZip = rawZipName(run.extractPath, qPending, run.fieldName4ZipFileName);
        run.names.claimFile(run.extractPath + rowZip, row);
        if (run.upload) run.names.claimUpload(run.remoteName(run.extractPath + rowZip), row);
        CreateZipFile(run.sFileName, run.extractPath, rowZip, true, true);
        run.deliveries.push_back(run.extractPath + rowZip);
    } else {
        const bool first = row == 1;
        if (first) {
            run.getSingleZipFilename = rawZipName(run.extractPath, qPending, run.fieldName4ZipFileName);
            run.names.claimFile(run.extractPath + run.getSingleZipFilename, row);
            run.deliveries.push_back(run.extractPath + run.getSingleZipFilename);
        }
        CreateZipFile(run.sFileName, run.extractPath, run.getSingleZipFilename, row == run.rows, first);
    }
}

// "Multiple", after the walk: the upload in one guarded step, then, only when it
// succeeded, each row's closing statement with that row's own user variables.
void ExportRunner::deliverMultipleRun(HeadDetailRun& run) {
    UpdateMInfo("Multiple File process..");
    try {
        for (const std::string& path : run.deliveries) uploadWritten("", path);
    } catch (const std::exception&) {
        UpdateMInfo("Failed upload..");
        if (!run.getSingleZipFilename.empty()) removeFailedArchive(run.extractPath + run.getSingleZipFilename);
        return;
    }
    for (qPending.first(); !qPending.eof(); qPending.next()) {
        setPendingRowVariables();
        FinalQueryExec();
    }
}

// "Single", after the walk: packing, upload and the closing statement in one guarded
// step; a failure is logged, the archive of this export removed, and the closing
// statement never runs after it.
void ExportRunner::deliverSingleRun(HeadDetailRun& run) {
    UpdateMInfo("Single File process..");
    run.sTextFile.close();
    try {
        if (run.zipWanted) {
            // The walk left qPending on its last row: the archive takes that row's name.
            run.getSingleZipFilename = rawZipName(run.extractPath, qPending, run.fieldName4ZipFileName);
            CreateZipFile(run.sFileName, run.extractPath, run.getSingleZipFilename, true, true);
            uploadWritten("run_HeadDetail", run.extractPath + run.getSingleZipFilename);
        }
        FinalQueryExec();
    } catch (const std::exception&) {
        UpdateMInfo("Failed upload..");
        if (!run.getSingleZipFilename.empty()) removeFailedArchive(run.extractPath + run.getSingleZipFilename);
    }
}

}  // namespace norva
