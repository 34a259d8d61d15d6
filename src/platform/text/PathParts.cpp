/*
 * Takes a file name apart at its last slash or backslash and picks the local file a name stands
 * for.
 */
#include "platform/text/PathParts.h"

namespace norva::text {

std::string fileNamePart(const std::string& fileName) {
    const auto cut = fileName.find_last_of("/\\");
    return cut == std::string::npos ? fileName : fileName.substr(cut + 1);
}

std::string writtenFilePath(const std::string& fileName, const std::string& folder) {
    // Only "/" marks a folder here; "a\b" becomes "b" in folder.
    if (fileName.find('/') != std::string::npos) return fileName;
    return folder + fileNamePart(fileName);
}

}  // namespace norva::text
