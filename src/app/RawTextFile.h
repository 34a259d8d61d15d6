#pragma once
// The RAW text format shared by the RAW writers: the file named from a pending
// row inside the extract folder, the delimiter, lines of value texts joined by
// it, CR LF after every line, the bytes in Windows-1252 as the server sent them.
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/Dataset.h"
#include "platform/file/FileDescriptor.h"
#include "platform/mysql/MysqlQuery.h"

namespace norva {

// FieldDelimeter's text: "TAB" exactly stands for one tab, any other text
// (empty and NULL included) is the delimiter as it stands.
std::string rawDelimiter(const Field& fieldDelimeter);

// The value text (Windows-1252 bytes) of the current row's value in the column
// named `column` (case ignored). Raises when the query has no such column, no
// current row, or the value is NULL (a zero date counts as NULL): such a value
// cannot form a name.
std::string rawNameValue(const MysqlQuery& query, const std::string& column);

// The full name of a file or archive named by data: `folder` followed directly
// by `name` (UTF-8). A name that would land outside the folder (an absolute
// path, or ".." leading out) or that holds a NUL character is refused; a
// subfolder inside the folder is allowed.
std::string rawPathInside(const std::string& folder, const std::string& name);

// ExtractPath followed by the text of the current pending row's value in the
// column named by FieldName4Filename, checked by rawPathInside.
std::string rawFileName(const std::string& extractPath, const MysqlQuery& pending,
                        const std::string& fieldName4Filename);

// The archive named by the current pending row's value in the column named by
// FieldName4ZipFileName: its text followed by ".zip" (no folder), checked by
// rawPathInside against the extract folder.
std::string rawZipName(const std::string& extractPath, const MysqlQuery& pending,
                       const std::string& fieldName4ZipFileName);

// The columns written, in order: every column except those whose name,
// upper-cased a..z only, equals one of `leftOut` upper-cased the same way
// (names in UTF-8; empty names leave nothing out).
std::vector<int> rawWrittenColumns(const MysqlQuery& query, std::initializer_list<std::string_view> leftOut = {});

// One RAW text file being written. Lines are built straight into a large
// output buffer and written in blocks; only complete lines ever reach the
// file, also when the writing stops part-way: a write that fails after part
// of a block (a full disk) cuts the file back to the last whole line.
class RawTextFile {
public:
    RawTextFile();
    ~RawTextFile();
    RawTextFile(const RawTextFile&) = delete;
    RawTextFile& operator=(const RawTextFile&) = delete;

    // Creates the file for writing (an existing file is replaced and starts
    // empty). Raises with the system's reason when it cannot be created.
    void create(const std::string& fileName);
    bool isOpen() const { return fd_.valid(); }
    const std::string& fileName() const { return fileName_; }

    // The names of `columns` as the server reported them, joined by `delimiter`.
    void writeColumnNames(const MysqlQuery& query, const std::vector<int>& columns, std::string_view delimiter);
    // The value texts of the query's current row in `columns`, joined by `delimiter`.
    void writeRow(const MysqlQuery& query, const std::vector<int>& columns, std::string_view delimiter);
    // One line of bytes as given.
    void writeLine(std::string_view bytes);

    // Writes what is left and closes the file; raises when a write fails.
    void close();

private:
    void startLine();
    void endLine();
    void flush(std::size_t upTo);
    // The first `bytes` of the buffer are in the file.
    void dropWritten(std::size_t bytes);
    [[noreturn]] void fail(const char* what, int err) const;

    file::UniqueFd fd_;
    std::string fileName_;
    std::string buffer_;
    std::size_t complete_ = 0;           // bytes of the buffer that end a complete line
    std::size_t written_ = 0;            // bytes in the file, all of them whole lines
    std::vector<std::size_t> lineEnds_;  // buffer offsets just past each complete line
};

}  // namespace norva
