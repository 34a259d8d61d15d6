#include "app/DefinitionFlags.h"
#include "app/ExportRunner.h"

#include "dbshared/zq_database.h"
#include "platform/text/CodePage.h"

namespace norva {

// New-record defaults of a definition. A failing server-time query leaves before
// the three fixed values; the caller shows it and the row stays inserted.
void ExportRunner::TQueryAfterInsert(Dataset& DataSet) {
    MyAfterInserAssign(DataSet, Mysql, {});
    DataSet.fieldByName("ExtractionMethod").setString("Single");
    DataSet.fieldByName("FieldDelimeter").setString("TAB");
    DataSet.fieldByName("ExtractEngine").setString("RAW");
}

// Tidies and checks a definition before it is written. A refused check keeps the
// row in its edit state with the engine rule and the trimming already applied.
void ExportRunner::TQueryBeforePost(Dataset& DataSet) {
    if (DataSet.fieldByName("ExtractEngine").asString() == "RBuilder")
        DataSet.fieldByName("ExtractionMethod").setString("Single");

    for (const char* name : {"QueryPending", "QueryHeader", "QueryDetail", "QueryExecAfter"}) {
        Field& field = DataSet.fieldByName(name);
        field.setString(text::trimControl(field.asString()));
    }

    f_CheckNullFieldValue(DataSet, {"FieldName4Filename", "Seq", "Description", "QueryPending", "QueryExecAfter"},
                          {"Field Name for File name", "Sequence", "Description", "Pedning Query", "Query Exec After"},
                          dialogs);

    if (flagEquals(DataSet.fieldByName("HeaderAndDetail"), 0)) {
        // The RAW engine then never runs the header queries: they are discarded. The
        // report engine runs each one that is set, so for it they are kept.
        if (runsRawEngine(DataSet.fieldByName("ExtractEngine")))
            for (const char* name : {"QueryHeader", "QueryDetail", "QueryFooter"})
                DataSet.fieldByName(name).setString("");
    } else {
        f_CheckNullFieldValue(DataSet, {"QueryHeader", "QueryDetail", "QueryFooter"},
                              {"Header Query", "Detail Query", "Footer Query"}, dialogs);
    }
}

}  // namespace norva
