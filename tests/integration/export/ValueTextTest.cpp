// The text of each MySQL type in a RAW line, under the C locale and under a
// decimal-comma, day-first locale.
#include <clocale>

#include "ExportTestBed.h"

namespace norva::test {
namespace {

struct TypeCase {
    const char* type;
    const char* value;  // SQL literal
    const char* c;      // text under the C locale
    const char* de;     // text under de_DE.UTF-8
};

const TypeCase kTypes[] = {
    {"CHAR(5)", "'ab'", "ab", "ab"},
    {"TEXT", "'t x'", "t x", "t x"},
    {"ENUM('x','y')", "'y'", "y", "y"},
    {"SET('a','b')", "'a,b'", "a,b", "a,b"},
    {"TINYINT(1)", "1", "True", "True"},
    {"BOOL", "0", "False", "False"},
    {"TINYINT", "-5", "-5", "-5"},
    {"SMALLINT UNSIGNED", "65535", "65535", "65535"},
    {"MEDIUMINT", "-8388608", "-8388608", "-8388608"},
    {"INT", "2147483647", "2147483647", "2147483647"},
    {"BIGINT", "-9223372036854775808", "-9223372036854775808", "-9223372036854775808"},
    {"YEAR", "2026", "2026", "2026"},
    {"FLOAT", "1.5", "1.5", "1,5"},
    {"DOUBLE", "1e20", "1E20", "1E20"},
    {"DOUBLE", "1.5e-7", "1.5E-7", "1,5E-7"},
    {"DOUBLE", "0.0001", "0.0001", "0,0001"},
    {"DOUBLE", "999999999999999", "999999999999999", "999999999999999"},
    {"DOUBLE", "1e15", "1E15", "1E15"},
    {"DOUBLE", "-1e0/3e0", "-0.333333333333333", "-0,333333333333333"},
    {"DECIMAL(10,2)", "12.50", "12.5", "12,5"},
    {"DECIMAL(10,2)", "100.00", "100", "100"},
    {"DECIMAL(10,2)", "0.00", "0", "0"},
    {"DECIMAL(30,10)", "1234567890.1234567891", "1234567890.12346", "1234567890,12346"},
    {"DATE", "'2026-12-16'", "12/16/26", "16.12.2026"},
    {"TIME", "'13:45:07'", "13:45:07", "13:45:07"},
    {"DATETIME", "'2026-12-16 00:00:00'", "12/16/26", "16.12.2026"},
    {"DATETIME", "'2026-01-02 03:04:05'", "01/02/26 03:04:05", "02.01.2026 03:04:05"},
    {"TIMESTAMP NULL", "'2026-03-04 05:06:07'", "03/04/26 05:06:07", "04.03.2026 05:06:07"},
    {"DATE", "'0000-00-00'", "", ""},
    {"DATETIME", "'0000-00-00 00:00:00'", "", ""},
    {"BLOB", "X'41FF2E'", "A\xFF.", "A\xFF."},
    {"INT", "NULL", "", ""},
    {"DATETIME", "NULL", "", ""},
};

class ValueText : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        std::string create = "CREATE TABLE vt (";
        std::string insert = "INSERT INTO vt VALUES (";
        for (std::size_t i = 0; i < std::size(kTypes); ++i) {
            if (i) {
                create.append(", ");
                insert.append(", ");
            }
            create.append("c").append(std::to_string(i)).append(" ").append(kTypes[i].type);
            insert.append(kTypes[i].value);
        }
        sql("SET SESSION sql_mode = ''");
        sql(create + ") DEFAULT CHARSET=latin1");
        sql(insert + ")");
        define({{"QueryPending", "SELECT *, 'values.txt' AS fname FROM vt"},
                {"FieldDelimeter", "|"},
                {"WithFieldName", "0"}});
        settings();
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        ExportTest::TearDown();
    }

    std::string expectedLine(bool german) const {
        std::string line;
        for (std::size_t i = 0; i < std::size(kTypes); ++i) {
            if (i) line += "|";
            line += german ? kTypes[i].de : kTypes[i].c;
        }
        return line + "\r\n";
    }
};

TEST_F(ValueText, EachTypeUnderTheCLocale) {
    clickTest();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
    EXPECT_EQ(outFile("values.txt"), expectedLine(false));
}

TEST_F(ValueText, EachTypeUnderAGermanLocale) {
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locale de_DE.UTF-8 missing (scripts/install-deps)";
    clickTest();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
    EXPECT_EQ(outFile("values.txt"), expectedLine(true));
}

}  // namespace
}  // namespace norva::test
