#pragma once
// Cuts a MySQL script into statements the way the `mariadb` command-line client
// does, so that scripts written for that client run here unchanged:
// - the delimiter (";" at the start of every script) ends a statement;
// - a line whose first word is DELIMITER (any case) sets the delimiter to the
//   next word of that line and is not itself a statement;
// - quotes ('...' and "..." with backslash escapes, `...`) and comments
//   (-- , #, /* */) are copied unchanged and never end a statement;
// - while the delimiter is ";", the BEGIN ... END body of a CREATE PROCEDURE,
//   FUNCTION or TRIGGER stays in its statement (nested compound statements
//   included).
// Statements are returned without the delimiter and without surrounding blanks;
// statements holding nothing but blanks and comments are dropped.
#include <string>
#include <string_view>
#include <vector>

namespace norva {

std::vector<std::string> splitMysqlScript(std::string_view script);

}  // namespace norva
