#include "app/ExportRunner.h"

#include <string_view>
#include <variant>

#include "dbshared/zq_database.h"

namespace norva {

namespace {

// Strips every character from code 0 to 32 at both ends.
std::string trimControl(std::string_view s)
{
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t begin = 0, end = s.size();
    while (begin < end && isControl(s[begin])) ++begin;
    while (end > begin && isControl(s[end - 1])) --end;
    return std::string(s.substr(begin, end - begin));
}

// A flag compared as a number with 0; NULL equals no number, so it is not 0.
bool flagIsZero(const Field& field)
{
    const Value v = field.value();
    if (isNull(v)) return false;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i == 0;
    return field.asFloat() == 0.0;  // text that is no number raises
}

}  // namespace

// New-record defaults of a definition. A failing server-time query leaves before
// the three fixed values; the caller shows it and the row stays inserted.
void ExportRunner::TQueryAfterInsert(Dataset& DataSet)
{
    MyAfterInserAssign(DataSet, Mysql, {});
    DataSet.fieldByName("ExtractionMethod").setString("Single");
    DataSet.fieldByName("FieldDelimeter").setString("TAB");
    DataSet.fieldByName("ExtractEngine").setString("RAW");
}

// Tidies and checks a definition before it is written. A refused check keeps the
// row in its edit state with the engine rule and the trimming already applied.
void ExportRunner::TQueryBeforePost(Dataset& DataSet)
{
    if (DataSet.fieldByName("ExtractEngine").asString() == "RBuilder")
        DataSet.fieldByName("ExtractionMethod").setString("Single");

    for (const char* name : {"QueryPending", "QueryHeader", "QueryDetail", "QueryExecAfter"}) {
        Field& field = DataSet.fieldByName(name);
        field.setString(trimControl(field.asString()));
    }

    f_CheckNullFieldValue(DataSet, {"FieldName4Filename", "Seq", "Description", "QueryPending", "QueryExecAfter"},
                          {"Field Name for File name", "Sequence", "Description", "Pedning Query", "Query Exec After"},
                          dialogs);

    if (flagIsZero(DataSet.fieldByName("HeaderAndDetail"))) {
        // A plain single file: whatever the header queries held is discarded.
        for (const char* name : {"QueryHeader", "QueryDetail", "QueryFooter"}) DataSet.fieldByName(name).setString("");
    } else {
        f_CheckNullFieldValue(DataSet, {"QueryHeader", "QueryDetail", "QueryFooter"},
                              {"Header Query", "Detail Query", "Footer Query"}, dialogs);
    }
}

}  // namespace norva
