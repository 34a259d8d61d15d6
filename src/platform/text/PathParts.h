#pragma once
// The parts of a file name as the export routines take them apart, and the one rule
// for which local file a name handed to packing or upload stands for.
#include <string>

namespace norva::text {

// What follows the last "/" or "\". A colon is an ordinary character of a Linux
// file name, so it never cuts the name.
std::string fileNamePart(const std::string& fileName);

// The local file that packing and upload take for `fileName`: a name with a folder
// part ("/" inside) is the file at exactly that path, the one the export wrote; a
// bare name is the file of that name part in `folder`. So a file written into a
// subfolder is never swapped for an older file of its bare name in `folder`.
std::string writtenFilePath(const std::string& fileName, const std::string& folder);

}  // namespace norva::text
