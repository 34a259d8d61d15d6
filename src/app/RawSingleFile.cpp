// RAW single file: every pending row one line of one text file, then packing,
// upload and the closing statement in one guarded stage.
#include "app/DefinitionFlags.h"
#include "app/ExportRunner.h"
#include "app/RawTextFile.h"

namespace norva {

void ExportRunner::run_singlefile() {
    const std::string extractPath = TParameter.fieldByName("ExtractPath").asString();
    const std::string fieldName4Filename = TQuery.fieldByName("FieldName4Filename").asString();
    const std::string fieldName4ZipFileName = TQuery.fieldByName("FieldName4ZipFileName").asString();

    // Named from the first pending row; a name that cannot be formed stops here.
    const std::string sFileName = rawFileName(extractPath, qPending, fieldName4Filename);
    RawTextFile sTextFile;
    sTextFile.create(sFileName);

    const std::string getActDelimeter = rawDelimiter(TQuery.fieldByName("FieldDelimeter"));
    const std::vector<int> columns = rawWrittenColumns(qPending, {fieldName4Filename, fieldName4ZipFileName});

    if (flagEquals(TQuery.fieldByName("WithFieldName"), 1))
        sTextFile.writeColumnNames(qPending, columns, getActDelimeter);

    const int rows = qPending.recordCount();
    view.setProgress(0, rows);
    for (; !qPending.eof(); qPending.next()) {
        view.setProgress(qPending.recNo(), rows);
        sTextFile.writeRow(qPending, columns, getActDelimeter);
    }
    sTextFile.close();

    // Packing, upload and the closing statement: any failure here is logged, the
    // archive of this export removed, and the closing statement never runs after it.
    std::string getSingleZipFilename;
    try {
        if (!fieldName4ZipFileName.empty()) {
            UpdateMInfo("Zip file process...");
            // The walk left qPending on its last row: the archive takes that row's name.
            getSingleZipFilename = rawZipName(extractPath, qPending, fieldName4ZipFileName);
            CreateZipFile(sFileName, extractPath, getSingleZipFilename, true, true);
            uploadWritten("run_singlefile", extractPath + getSingleZipFilename);
        } else {
            UpdateMInfo("Without Zip file process...");
            uploadWritten("run_singlefile", sFileName);
        }
        FinalQueryExec();
    } catch (const std::exception&) {
        UpdateMInfo("Failed upload..");
        if (!getSingleZipFilename.empty()) removeFailedArchive(extractPath + getSingleZipFilename);
    }
}

}  // namespace norva
