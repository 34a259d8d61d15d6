// The text of each MySQL type in a RAW line, under the C locale and under a
// decimal-comma, day-first locale.
#include <clocale>

#include "ExportTestBed.h"
#include "MysqlTypeTable.h"

namespace norva::test {
namespace {

// Each test exports the one row of the shared type table as a single pipe-delimited line without a
// column-name line; the locale chosen before clickTest decides which expected text applies.
class ValueText : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        const MysqlTypeTableSql table = mysqlTypeTableSql("vt");
        // An empty sql_mode turns off strict checking for the create and insert that follow.
        sql("SET SESSION sql_mode = ''");
        sql(table.create);
        sql(table.insert);
        define({{"QueryPending", "SELECT *, 'values.txt' AS fname FROM vt"},
                {"FieldDelimeter", "|"},
                {"WithFieldName", "0"}});
        settings();
    }
    // The locale is process-wide, so it is set back to C even after a failed German test.
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        ExportTest::TearDown();
    }

    // Joins each type's expected text with '|' in the order of kMysqlTypes and ends the line with
    // CR LF; two entries "1" and "2" would give "1|2\r\n".
    std::string expectedLine(bool german) const {
        std::string line;
        for (std::size_t i = 0; i < std::size(kMysqlTypes); ++i) {
            if (i) line += "|";
            line += german ? kMysqlTypes[i].de : kMysqlTypes[i].c;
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
    // setlocale returns nullptr when the locale is not installed, and the test then stops instead
    // of comparing C-locale output.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locale de_DE.UTF-8 missing (scripts/install-deps)";
    clickTest();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
    EXPECT_EQ(outFile("values.txt"), expectedLine(true));
}

}  // namespace
}  // namespace norva::test
