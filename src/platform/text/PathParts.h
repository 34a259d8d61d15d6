#pragma once
// The parts of a file name as the export routines take them apart.
#include <string>

namespace norva::text {

// What follows the last "/", "\" or drive colon.
std::string fileNamePart(const std::string& fileName);

// True when fileName names an existing file in a folder other than `folder`
// (compared after resolving "." and ".." and links): that file must not be
// taken for the file of the same name in `folder`, which may be an older one.
bool namesFileElsewhere(const std::string& fileName, const std::string& folder);

}  // namespace norva::text
