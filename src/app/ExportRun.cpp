// The Test action, the auto run, one export of the current definition, the
// user-variable statement and the closing statement.
#include <stdexcept>

#include "app/DefinitionFlags.h"
#include "app/ExportRunner.h"
#include "app/RawTextFile.h"
#include "platform/text/CodePage.h"

namespace norva {
namespace {

// A definition column's text as the current TQuery row holds it (an unsaved
// edit included); NULL reads as empty.
std::string definitionText(SqliteTable& definition, const char* column) {
    return definition.fieldByName(column).asString();
}

}  // namespace

void ExportRunner::BTestClick() {
    const std::string loop = definitionText(TQuery, "QueryLoop");
    if (!isSet(loop)) {
        ExtractFile();
        return;
    }
    qQueryLoop.close();
    // A session that the server ended since the last export is opened again here.
    Mysql.closeIfEndedByServer();
    if (!Mysql.connected()) Mysql.connect();
    qQueryLoop.setSQL(loop);
    qQueryLoop.open();
    // Left open past its last row: the report engine reads loop values from it.
    for (qQueryLoop.first(); !qQueryLoop.eof(); qQueryLoop.next()) ExtractFile();
}

// The window has disabled its timer already: one tick per showing. Each definition
// runs through the Test button, in stored order; a failure leaves this tick before
// the window is closed, so the window stays open with the error shown.
void ExportRunner::TimerAutoTimer() {
    if (!view.autoChecked()) return;
    TQuery.first();
    while (!TQuery.eof()) {
        view.clickTest();
        TQuery.next();
    }
    view.closeMainWindow();
}

void ExportRunner::ExtractFile() {
    // The server may have ended the session since the last export (KILL, restart, idle
    // timeout): it then counts as closed and is opened again before the first statement.
    Mysql.closeIfEndedByServer();
    const std::string script = definitionText(TQuery, "set_var_query_bf_pending");
    if (isSet(script)) {
        MyScript.sql = script;
        // A failing statement is shown and the script goes on.
        MyScript.onError = [this](const std::string& message) { dialogs.standardError(message); };
        try {
            MyScript.run();
        } catch (const std::exception& e) {
            dialogs.error("Error", std::string("Error : ") + e.what());
            throw SilentAbort();
        }
    } else if (!Mysql.connected()) {
        // Without a before-script the pending query is the export's first statement.
        Mysql.connect();
    }

    qPending.close();
    qPending.setSQL(definitionText(TQuery, "QueryPending"));
    qPending.open();

    if (!runsRawEngine(TQuery.fieldByName("ExtractEngine"))) {
        runReportEngine();
        return;
    }

    const Field& method = TQuery.fieldByName("ExtractionMethod");
    if (method.isNull() || method.asString() != "Single")
        run_HeadDetail(true);
    else if (flagEquals(TQuery.fieldByName("HeaderAndDetail"), 0))
        run_singlefile();
    else
        run_HeadDetail(false);
}

void ExportRunner::SetVar(const std::string& getFieldName) {
    // The variable's name as written, blanks included.
    const std::string name = definitionText(TQuery, getFieldName.c_str());
    if (name.empty()) return;
    setUserVariable(name, rawNameValue(qPending, name));
}

void ExportRunner::setUserVariable(const std::string& name, const std::string& value) {
    // The value travels as an escaped string literal: whatever it holds stays one value.
    const std::string statement = "set @" + text::utf8ToCp1252(name) + "='" + Mysql.escapeString(value) + "'";

    qGeneral.close();
    // Windows-1252 bytes round-trip through the UTF-8 statement text unchanged.
    qGeneral.setSQL(text::cp1252ToUtf8(statement));
    qGeneral.execute();
    qGeneral.close();
}

void ExportRunner::FinalQueryExec() {
    qGeneral.close();
    // Sent as written: an empty text is the server's to refuse.
    qGeneral.setSQL(definitionText(TQuery, "QueryExecAfter"));
    qGeneral.execute();
    qGeneral.close();
}

}  // namespace norva
