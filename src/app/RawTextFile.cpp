/*
 * Builds the RAW text export: it derives file and archive names from the current row of a query,
 * refuses names that would leave the extract folder, picks the columns to write, and streams lines
 * into a file. RawTextFile keeps one buffer with four counters: buffer_, complete_ (end of the
 * last whole line), written_ (bytes already in the file) and lineEnds_ (where each whole line ends
 * in the buffer). Each write method calls startLine, appends its bytes and then calls endLine,
 * which flushes once the whole lines reach kBlock. Call create first and close last; the
 * destructor still writes the whole lines but swallows any error.
 */
#include "app/RawTextFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/text/CodePage.h"

namespace norva {
namespace {

// Lines gather in memory and go to the file in blocks of about this size.
constexpr std::size_t kBlock = 256 << 10;

// With an empty component the message stands alone; component "q" and message "x" give "q: x".
std::string prefixed(const std::string& component, const std::string& message) {
    return component.empty() ? message : component + ": " + message;
}

}  // namespace

std::string rawDelimiter(const Field& fieldDelimeter) {
    std::string text = fieldDelimeter.asString();
    // The match is exact and case-sensitive, so "tab" is converted and written as it stands.
    if (text == "TAB") return "\t";
    return text::utf8ToCp1252(text);
}

std::string rawNameValue(const MysqlQuery& query, const std::string& column) {
    const int index = query.fieldByName(column).index();
    const std::string& name = query.field(index).name();
    if (query.isEmpty() || query.recNo() == 0)
        throw DatasetError(prefixed(query.name, "no row to read field '" + name + "' from"));
    const char* data = nullptr;
    unsigned long length = 0;
    // A value counts as NULL when no raw bytes can be read or when the field reports NULL.
    if (!query.rawValue(index, data, length) || query.field(index).isNull())
        throw DatasetError(prefixed(query.name, "field '" + name + "' is NULL and has no text"));
    std::string text;
    query.appendValueText(index, text);
    return text;
}

std::string rawPathInside(const std::string& folder, const std::string& name) {
    if (name.find('\0') != std::string::npos) {
        // Each NUL shows as '?' in the message only; the name itself is refused, not changed.
        std::string shown = name;
        for (char& c : shown)
            if (c == '\0') c = '?';
        throw std::runtime_error("Cannot create file \"" + folder + shown + "\". The name holds a NUL character");
    }
    // Only where the name would lead counts; the folders it names need not exist.
    bool outside = !name.empty() && name.front() == '/';
    long depth = 0;
    std::size_t at = 0;
    // Parts are walked left to right and ".." is checked at once, so "a/../../b" goes a→1, ..→0,
    // ..→-1 and is refused, even though "b" would follow.
    while (!outside && at <= name.size()) {
        std::size_t end = name.find('/', at);
        if (end == std::string::npos) end = name.size();
        const std::string_view part(name.data() + at, end - at);
        if (part == "..")
            outside = --depth < 0;
        else if (!part.empty() && part != ".")
            ++depth;
        // When end is name.size(), at becomes size()+1 and the loop ends, so the last part, even
        // an empty one, is still looked at.
        at = end + 1;
    }
    if (outside)
        throw std::runtime_error("Cannot create file \"" + name + "\": the name leads outside the extract folder \"" +
                                 folder + "\"");
    return folder + name;
}

std::string rawFileName(const std::string& extractPath, const MysqlQuery& pending,
                        const std::string& fieldName4Filename) {
    return rawPathInside(extractPath, text::cp1252ToUtf8(rawNameValue(pending, fieldName4Filename)));
}

std::string rawZipName(const std::string& extractPath, const MysqlQuery& pending,
                       const std::string& fieldName4ZipFileName) {
    const std::string name = text::cp1252ToUtf8(rawNameValue(pending, fieldName4ZipFileName)) + ".zip";
    // The call only checks the name; its result is discarded, so the returned name carries no
    // folder.
    rawPathInside(extractPath, name);
    return name;
}

std::vector<int> rawWrittenColumns(const MysqlQuery& query, std::initializer_list<std::string_view> leftOut) {
    std::vector<std::string> out;
    for (std::string_view name : leftOut)
        if (!name.empty()) out.push_back(text::upperAscii(text::utf8ToCp1252(name)));
    std::vector<int> columns;
    for (int c = 0; c < query.fieldCount(); ++c) {
        const std::string upper = text::upperAscii(query.rawFieldName(c));
        bool keep = true;
        for (const std::string& o : out) keep = keep && upper != o;
        if (keep) columns.push_back(c);
    }
    return columns;
}

RawTextFile::RawTextFile() = default;

RawTextFile::~RawTextFile() {
    if (!fd_.valid()) return;
    // Stopped part-way: the complete lines stay in the file.
    try {
        // Only bytes up to complete_ go out, so a line that was started but not ended is not
        // written.
        flush(complete_);
    } catch (const std::exception&) {
        // The error that stopped the writing is the one reported.
    }
}

void RawTextFile::fail(const char* what, int err) const {
    throw std::runtime_error(std::string(what) + " \"" + fileName_ + "\". " + std::strerror(err));
}

void RawTextFile::create(const std::string& fileName) {
    if (fd_.valid()) close();
    fileName_ = fileName;
    buffer_.clear();
    complete_ = 0;
    written_ = 0;
    lineEnds_.clear();
    // O_TRUNC empties an existing file; 0666 is further limited by the process umask.
    fd_ = file::UniqueFd(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd_.valid()) fail("Cannot create file", errno);
    // The extra quarter block lets the line that crosses kBlock grow without reallocating in most
    // cases.
    buffer_.reserve(kBlock + kBlock / 4);
}

void RawTextFile::flush(std::size_t upTo) {
    std::size_t done = 0;
    while (done < upTo) {
        // Writes go to the explicit offset written_ + done, so the descriptor's own position never
        // matters.
        const ssize_t n = ::pwrite(fd_.get(), buffer_.data() + done, upTo - done, static_cast<off_t>(written_ + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            // A full disk may take part of a line: cut the file back to the end of the
            // last line that reached it whole, so that no line stays cut in the middle.
            const auto whole = std::upper_bound(lineEnds_.begin(), lineEnds_.end(), done);
            const std::size_t keep = whole == lineEnds_.begin() ? 0 : *(whole - 1);
            // The counters move only if the truncate succeeded, so they keep matching what is in
            // the file.
            if (::ftruncate(fd_.get(), static_cast<off_t>(written_ + keep)) == 0) dropWritten(keep);
            fail("Cannot write file", err);
        }
        done += static_cast<std::size_t>(n);
    }
    dropWritten(upTo);
}

void RawTextFile::dropWritten(std::size_t bytes) {
    buffer_.erase(0, bytes);
    complete_ -= bytes;
    written_ += bytes;
    // With bytes 25 and lineEnds {10,25,40}, the ends 10 and 25 are dropped and 40 becomes 15,
    // matching complete_ 40 → 15.
    const auto gone = std::upper_bound(lineEnds_.begin(), lineEnds_.end(), bytes);
    lineEnds_.erase(lineEnds_.begin(), gone);
    for (auto& end : lineEnds_) end -= bytes;
}

void RawTextFile::startLine() {
    // A line that an error stopped half-way is dropped.
    buffer_.resize(complete_);
}

void RawTextFile::endLine() {
    buffer_.append("\r\n", 2);
    complete_ = buffer_.size();
    lineEnds_.push_back(complete_);
    // kBlock is 262144 bytes; a flush sends every whole line, including the one just ended.
    if (complete_ >= kBlock) flush(complete_);
}

void RawTextFile::writeColumnNames(const MysqlQuery& query, const std::vector<int>& columns,
                                   std::string_view delimiter) {
    startLine();
    bool first = true;
    for (const int c : columns) {
        // The delimiter goes only between columns, so an empty column list writes a bare CR LF
        // line.
        if (!first) buffer_.append(delimiter);
        first = false;
        buffer_.append(query.rawFieldName(c));
    }
    endLine();
}

void RawTextFile::writeRow(const MysqlQuery& query, const std::vector<int>& columns, std::string_view delimiter) {
    startLine();
    bool first = true;
    for (const int c : columns) {
        if (!first) buffer_.append(delimiter);
        first = false;
        query.appendValueText(c, buffer_);
    }
    endLine();
}

void RawTextFile::writeLine(std::string_view bytes) {
    startLine();
    buffer_.append(bytes);
    endLine();
}

void RawTextFile::close() {
    if (!fd_.valid()) return;
    try {
        // A line that an error stopped half-way is not written.
        flush(complete_);
    } catch (...) {
        // The descriptor is released before rethrowing, so the destructor does not flush the same
        // bytes again.
        fd_.reset();
        throw;
    }
    // The errno reported is the one left by the failing close.
    if (fd_.close() != 0) fail("Cannot write file", errno);
}

}  // namespace norva
