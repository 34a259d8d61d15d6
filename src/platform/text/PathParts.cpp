#include "platform/text/PathParts.h"

#include <filesystem>

namespace norva::text {

namespace {
std::string::size_type nameStart(const std::string& fileName) {
    const auto cut = fileName.find_last_of("/\\:");
    return cut == std::string::npos ? 0 : cut + 1;
}
}  // namespace

std::string fileNamePart(const std::string& fileName) { return fileName.substr(nameStart(fileName)); }

bool namesFileElsewhere(const std::string& fileName, const std::string& folder) {
    namespace fs = std::filesystem;
    const std::string folderPart = fileName.substr(0, nameStart(fileName));
    std::error_code ec;
    if (folderPart.empty() || !fs::exists(fs::path(fileName), ec)) return false;
    const fs::path named = fs::weakly_canonical(fs::path(folderPart), ec);
    if (ec) return false;
    const fs::path here = fs::weakly_canonical(fs::path(folder.empty() ? std::string(".") : folder), ec);
    if (ec) return false;
    return (named.lexically_normal() / "") != (here.lexically_normal() / "");
}

}  // namespace norva::text
