#pragma once
// Names used by the report engine and by the template designer: the output base
// name and the template's path.
#include <string>

#include "platform/mysql/MysqlQuery.h"

namespace norva {

// `name` without its last extension: the last "." after the last "/" and all
// after it; unchanged when there is no such ".".
std::string withoutLastExtension(const std::string& name);

// getRepFilename: ExtractPath followed by the text of the current (first) pending
// row's value in the column FieldName4Filename, its last extension removed.
// Raises when there is no row, the value is NULL, or the PDF named by it would
// land outside the extract folder.
std::string reportBaseName(const std::string& extractPath, const MysqlQuery& pending,
                           const std::string& fieldName4Filename);

// The template of a definition: the executable's folder (trailing "/"),
// rtm_filename and ".rtm".
std::string reportTemplatePath(const std::string& exeFolder, const std::string& rtmFilename);

}  // namespace norva
