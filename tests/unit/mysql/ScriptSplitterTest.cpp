/*
 * Runs splitMysqlScript over a table of scripts, each paired with the exact statements it must
 * give, and names each test after its case. The cases expect statements trimmed, empty and
 * comment-only ones dropped, and separators inside quotes, backticks and comments ignored.
 * DELIMITER lines change the separator and are not returned themselves. Semicolons inside a
 * routine or trigger body stay in one statement up to its matching END, while BEGIN outside a
 * routine and IF or REPEAT used as functions open no block. A last test checks that each call
 * starts again with a semicolon.
 */
#include "platform/mysql/ScriptSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norva {
namespace {

// A script and the trimmed statements it must split into, in order.
struct SplitCase {
    const char* name;
    std::string script;
    std::vector<std::string> statements;
};

// Lets gtest print a failing case by its name rather than by its bytes.
std::ostream& operator<<(std::ostream& os, const SplitCase& c) { return os << c.name; }

class MysqlScriptSplitter : public ::testing::TestWithParam<SplitCase> {};

TEST_P(MysqlScriptSplitter, SplitsLikeTheCommandLineClient) {
    EXPECT_EQ(splitMysqlScript(GetParam().script), GetParam().statements);
}

// The DELIMITER lines are not returned. The body, inner semicolons and all, runs to "END //", and
// the " //" is cut so the statement ends at END.
const std::string kProcedureWithDelimiter =
    "DROP PROCEDURE IF EXISTS p;\n"
    "DELIMITER //\n"
    "CREATE PROCEDURE p(IN n INT)\n"
    "BEGIN\n"
    "  DECLARE i INT DEFAULT 0;\n"
    "  SET @out = '';\n"
    "END //\n"
    "DELIMITER ;\n"
    "CALL p(3);\n";

// Nests a labeled WHILE, IF, CASE, REPEAT and an inner BEGIN. IF(...) and REPEAT('x', 2) are
// function calls that must not open blocks, and END IF, END REPEAT and END WHILE must each close
// only their own block.
const std::string kNestedBody =
    "CREATE DEFINER=`root`@`localhost` PROCEDURE fill(n INT)\n"
    "BEGIN\n"
    "  DECLARE i INT DEFAULT 0;\n"
    "  lbl: WHILE i < n DO\n"
    "    IF i % 2 = 0 THEN SET @even = IF(i > 2, 'big', 'small'); ELSE SET @odd = i; END IF;\n"
    "    SET @c = CASE WHEN i = 1 THEN 'one' ELSE 'many' END;\n"
    "    REPEAT SET i = i + 1; UNTIL i > 0 END REPEAT;\n"
    "    BEGIN SELECT REPEAT('x', 2); END;\n"
    "  END WHILE lbl;\n"
    "END;\n"
    "SELECT 1;";

// For the nested case, find returns the E of the END before "SELECT 1", and + 3 keeps its three
// letters in the expected statement. The last argument names each test after its case, so names
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MysqlScriptSplitter,
    ::testing::Values(
        SplitCase{"single", "SELECT 1", {"SELECT 1"}},
        SplitCase{
            "three", "SET @a = 1;\nSET @b = 2;\n  SELECT @a + @b ;\n", {"SET @a = 1", "SET @b = 2", "SELECT @a + @b"}},
        SplitCase{"same_line", "SELECT 1;SELECT 2; SELECT 3", {"SELECT 1", "SELECT 2", "SELECT 3"}},
        SplitCase{"empty_statements_dropped", ";;\n ; SELECT 1;;", {"SELECT 1"}},
        SplitCase{"blank_script", " \n\t\r\n", {}},
        SplitCase{"semicolon_in_single_quotes",
                  "INSERT INTO t VALUES ('a;b');SELECT 2",
                  {"INSERT INTO t VALUES ('a;b')", "SELECT 2"}},
        SplitCase{"escaped_quote", "SELECT 'it\\'s;here';SELECT 2", {"SELECT 'it\\'s;here'", "SELECT 2"}},
        SplitCase{"doubled_quote", "SELECT 'it''s;here';SELECT 2", {"SELECT 'it''s;here'", "SELECT 2"}},
        SplitCase{"double_quotes", "SELECT \"a;\\\"b\";SELECT 2", {"SELECT \"a;\\\"b\"", "SELECT 2"}},
        SplitCase{"backticks_no_escape", "SELECT `a\\`;SELECT 2", {"SELECT `a\\`", "SELECT 2"}},
        SplitCase{"dash_comment", "SELECT 1 -- no; split\n;SELECT 2", {"SELECT 1 -- no; split", "SELECT 2"}},
        SplitCase{"dash_without_blank_is_minus", "SELECT 5--1;SELECT 2", {"SELECT 5--1", "SELECT 2"}},
        SplitCase{"hash_comment", "SELECT 1 # a;b\n;SELECT 2", {"SELECT 1 # a;b", "SELECT 2"}},
        SplitCase{"block_comment", "SELECT /* ; */ 1;SELECT 2", {"SELECT /* ; */ 1", "SELECT 2"}},
        SplitCase{"comment_only_statements_dropped", "-- head\n/* c */;\n# tail", {}},
        SplitCase{"quote_in_comment", "-- don't\nSELECT 1;SELECT 2", {"-- don't\nSELECT 1", "SELECT 2"}},
        SplitCase{"unterminated_quote_keeps_rest", "SELECT 'abc;def", {"SELECT 'abc;def"}},
        SplitCase{
            "delimiter_procedure",
            kProcedureWithDelimiter,
            {"DROP PROCEDURE IF EXISTS p",
             "CREATE PROCEDURE p(IN n INT)\nBEGIN\n  DECLARE i INT DEFAULT 0;\n  SET @out = '';\nEND", "CALL p(3)"}},
        SplitCase{"delimiter_lower_case_and_indented",
                  "  delimiter $$\nSELECT 1; SELECT 2$$\ndelimiter ;\nSELECT 3;",
                  {"SELECT 1; SELECT 2", "SELECT 3"}},
        SplitCase{"delimiter_same_line_followed", "DELIMITER //\nSELECT 1//SELECT 2//", {"SELECT 1", "SELECT 2"}},
        SplitCase{
            "delimiter_word_inside_statement_is_text", "SELECT a,\ndelimiter FROM t;", {"SELECT a,\ndelimiter FROM t"}},
        SplitCase{"delimiter_without_argument_ignored", "DELIMITER\nSELECT 1;SELECT 2", {"SELECT 1", "SELECT 2"}},
        SplitCase{"delimiter_prefix_word_is_text", "DELIMITERS;SELECT 2", {"DELIMITERS", "SELECT 2"}},
        SplitCase{
            "delimiter_crlf", "DELIMITER //\r\nSELECT 1//\r\nDELIMITER ;\r\nSELECT 2;\r\n", {"SELECT 1", "SELECT 2"}},
        SplitCase{"procedure_body_without_delimiter",
                  "CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END;\nCALL p();",
                  {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "CALL p()"}},
        SplitCase{"nested_compound_body",
                  kNestedBody,
                  {kNestedBody.substr(0, kNestedBody.find("END;\nSELECT") + 3), "SELECT 1"}},
        SplitCase{
            "trigger_body",
            "CREATE TRIGGER trg BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.a = 1; SET NEW.b = 2; END; SELECT 3",
            {"CREATE TRIGGER trg BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.a = 1; SET NEW.b = 2; END", "SELECT 3"}},
        SplitCase{"function_without_body_block",
                  "CREATE FUNCTION f(x INT) RETURNS INT DETERMINISTIC RETURN x + 1; SELECT f(1)",
                  {"CREATE FUNCTION f(x INT) RETURNS INT DETERMINISTIC RETURN x + 1", "SELECT f(1)"}},
        SplitCase{"begin_outside_routine_is_plain",
                  "BEGIN; UPDATE t SET a = 1; COMMIT;",
                  {"BEGIN", "UPDATE t SET a = 1", "COMMIT"}},
        SplitCase{"end_as_qualified_name",
                  "CREATE PROCEDURE p() BEGIN SELECT t.end FROM t; SELECT 2; END; SELECT 3",
                  {"CREATE PROCEDURE p() BEGIN SELECT t.end FROM t; SELECT 2; END", "SELECT 3"}},
        SplitCase{"utf8_text_untouched", "SELECT 'Grüße;€';SELECT 2", {"SELECT 'Grüße;€'", "SELECT 2"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Every call starts again with ";": a delimiter set by one script does not
// reach the next.
TEST(MysqlScriptSplitterRuns, EveryRunStartsWithSemicolon) {
    // This call leaves "//" in force at its end. The next call must still split on ";", which
    // would fail if the delimiter carried over.
    EXPECT_EQ(splitMysqlScript("DELIMITER //\nSELECT 1//"), std::vector<std::string>{"SELECT 1"});
    EXPECT_EQ(splitMysqlScript("SELECT 1;SELECT 2"), (std::vector<std::string>{"SELECT 1", "SELECT 2"}));
}

}  // namespace
}  // namespace norva
