// The report engine: a definition's template printed over its data into a PDF
// file, then packing, upload and the closing statement in one guarded stage; and
// the designer on a definition's template.
#include "app/ReportEngine.h"

#include <filesystem>

#include "app/DefinitionFlags.h"
#include "app/ExportRunner.h"
#include "app/RawTextFile.h"
#include "platform/report/PipelineColumns.h"
#include "platform/text/CodePage.h"

namespace norva {
namespace {

constexpr const char* kSetVars[] = {"SetVar1", "SetVar2", "SetVar3"};

// The designer's columns of a definition's data: the pending rows as the designer
// action opened them, and the header, detail and footer queries run on a query of
// its own. The pipelines' datasets keep what an earlier export left in them.
class DefinitionColumns : public PipelineColumns {
public:
    DefinitionColumns(MysqlConnection& mysql, Dataset& definition, const MysqlQuery& pending)
        : pending_(pending), probe_(mysql, "qColumns") {
        for (Query& q : queries_) q.sql = definition.fieldByName(q.column).asString();
    }

    std::optional<std::vector<std::string>> known(const std::string& pipeline) const override {
        if (pipeline == "DBQ1" && pending_.active()) return pending_.fieldNames();
        return std::nullopt;
    }

    std::vector<std::string> run(const std::string& pipeline) override {
        for (const Query& q : queries_) {
            if (pipeline != q.pipeline) continue;
            if (!isSet(q.sql))
                throw std::runtime_error(std::string("this definition has no query for it (") + q.column +
                                         " is empty)");
            probe_.close();
            probe_.setSQL(q.sql);
            probe_.open();
            std::vector<std::string> columns = probe_.fieldNames();
            probe_.close();
            return columns;
        }
        throw std::runtime_error("the report has no pipeline " + pipeline);
    }

private:
    struct Query {
        const char* pipeline;
        const char* column;
        std::string sql;
    };
    const MysqlQuery& pending_;
    MysqlQuery probe_;
    Query queries_[4] = {{"DBQ1", "QueryPending", {}},
                         {"DBQ2", "QueryHeader", {}},
                         {"DBQ3", "QueryDetail", {}},
                         {"DBQ4", "QueryFooter", {}}};
};

}  // namespace

std::string withoutLastExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

std::string reportBaseName(const std::string& extractPath, const MysqlQuery& pending,
                           const std::string& fieldName4Filename) {
    const std::string base = withoutLastExtension(text::cp1252ToUtf8(rawNameValue(pending, fieldName4Filename)));
    // The PDF named from data must stay inside the extract folder.
    rawPathInside(extractPath, base + ".pdf");
    return extractPath + base;
}

std::string reportTemplatePath(const std::string& exeFolder, const std::string& rtmFilename) {
    return exeFolder + rtmFilename + ".rtm";
}

ReportTemplate ExportRunner::ppReportLayout() {
    ReportTemplate layout;
    layout.page = PageSetup{101.6, 152.4, 6.35, 6.35, 6.35, 6.35};  // 4 x 6 inches
    layout.dataPipeline = "DBQ1";
    layout.output.device = OutputSettings::Screen;
    return layout;
}

void ExportRunner::runReportEngine() {
    const std::string extractPath = TParameter.fieldByName("ExtractPath").asString();
    const std::string fieldName4Filename = TQuery.fieldByName("FieldName4Filename").asString();
    const std::string fieldName4ZipFileName = TQuery.fieldByName("FieldName4ZipFileName").asString();

    // 1. User variables from the loop row, as SetVar sets them from a pending row.
    for (const char* setVar : kSetVars) {
        const std::string name = TQuery.fieldByName(setVar).asString();
        if (name.empty()) continue;
        // Without a loop row of this export there is no value to take: stop rather
        // than read a row another definition's loop left behind.
        if (!isSet(TQuery.fieldByName("QueryLoop").asString()))
            throw std::runtime_error(std::string(setVar) + " names the loop value \"" + name +
                                     "\", but this definition has no loop query (QueryLoop)");
        if (!qQueryLoop.active() || qQueryLoop.eof())
            throw std::runtime_error(std::string(setVar) + " names the loop value \"" + name +
                                     "\", but the loop query stands on no row");
        setUserVariable(name, rawNameValue(qQueryLoop, name));
    }

    // 2. The pending query again, seeing the variables just set.
    qPending.close();
    qPending.setSQL(TQuery.fieldByName("QueryPending").asString());
    qPending.open();

    // 3. Header, detail and footer queries; one not set keeps what it holds.
    const std::pair<const char*, MysqlQuery*> others[] = {
        {"QueryHeader", &qHeader}, {"QueryDetail", &qDetail}, {"QueryFooter", &qFooter}};
    for (const auto& [column, query] : others) {
        const std::string sql = TQuery.fieldByName(column).asString();
        if (!isSet(sql)) continue;
        query->close();
        query->setSQL(sql);
        query->open();
    }

    // 4.-6. Output base name and template.
    const std::string getRepFilename = reportBaseName(extractPath, qPending, fieldName4Filename);
    ppReport.templateFileName = reportTemplatePath(exeFolder, TQuery.fieldByName("rtm_filename").asString());
    if (!std::filesystem::is_regular_file(ppReport.templateFileName)) {
        // 11. Missing template: the designer may create it; this export ends either way.
        if (dialogs.confirm("Confirm", "Report format does not exist.\r\nCreate format?\r\n" + getRepFilename) ==
            Dialogs::Answer::Ok) {
            if (!ppReport.ui) throw std::runtime_error("The report designer cannot be shown: no window is available");
            ppReport.ui->designer(ppReport);
        }
        return;
    }

    // 7.-9. Load, name the output after loading so that it wins, print.
    ppReport.loadFromFile();
    const std::string pdfFile = getRepFilename + ".pdf";
    ppReport.TextFileName() = pdfFile;
    ppReport.AllowPrintToFile() = true;
    const std::string written = ppReport.print();

    // 10. Packing, upload and the closing statement: any failure here is logged,
    // the archive of this export removed, and the closing statement never runs after it.
    std::string getSingleZipFilename;
    try {
        UpdateMInfo(fieldName4ZipFileName.empty() ? "Without Zip file process..." : "Zip file process...");
        // Only the file this print wrote at the export's name is delivered: never an
        // older PDF of that name, never one the print dialog sent elsewhere.
        if (written.empty())
            throw std::runtime_error("The report was not printed to \"" + pdfFile +
                                     "\" (printing cancelled, or the preview closed without printing to a file); "
                                     "nothing is delivered");
        std::error_code ec;
        if (!std::filesystem::equivalent(written, pdfFile, ec))
            throw std::runtime_error("The report was printed to \"" + written + "\", not to \"" + pdfFile +
                                     "\"; only the file of this export's name is delivered");
        if (!fieldName4ZipFileName.empty()) {
            // Printing left qPending on the last row it walked: that row names the archive.
            getSingleZipFilename = rawZipName(extractPath, qPending, fieldName4ZipFileName);
            CreateZipFile(pdfFile, extractPath, getSingleZipFilename, true, true);
            uploadWritten("run_singlefile", extractPath + getSingleZipFilename);
        } else {
            uploadWritten("run_singlefile", pdfFile);
        }
        FinalQueryExec();
    } catch (const std::exception& e) {
        UpdateMInfo(std::string("Failed upload..\n") + e.what());
        if (!getSingleZipFilename.empty()) removeFailedArchive(extractPath + getSingleZipFilename);
    }
}

void ExportRunner::designTemplate(QObject* owner) {
    // Only the pending rows: no before-script, no user variables, no loop.
    qPending.close();
    qPending.setSQL(TQuery.fieldByName("QueryPending").asString());
    qPending.open();

    const std::string getRepFilename = reportBaseName(TParameter.fieldByName("ExtractPath").asString(), qPending,
                                                      TQuery.fieldByName("FieldName4Filename").asString());
    // Set whether or not the file exists: the designer saves there.
    ppReport.templateFileName = reportTemplatePath(exeFolder, TQuery.fieldByName("rtm_filename").asString());
    if (std::filesystem::is_regular_file(ppReport.templateFileName)) {
        ppReport.loadFromFile();
        ppReport.TextFileName() = getRepFilename + ".pdf";
    }

    if (!ppReport.ui) throw std::runtime_error("The report designer cannot be shown: no window is available");
    DefinitionColumns columns(Mysql, TQuery, qPending);
    ppReport.designerColumns = &columns;
    struct Restore {
        Report& report;
        ~Restore() { report.designerColumns = nullptr; }
    } restore{ppReport};
    ppReport.ui->designerOver(ppReport, owner);
}

}  // namespace norva
