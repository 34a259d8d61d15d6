// The text the header/detail/footer layouts write: golden files of "Single" and
// "Multiple", column-name lines per section, the footer left out, progress, and the
// closing statements with each row's own user variables.
#include "HeadDetailFixture.h"

#include <optional>

namespace norva::test {
namespace {

using HeadDetailLayouts = HeadDetailTest;

TEST_F(HeadDetailLayouts, GoldenFilesOfSingleAndMultiple) {
    struct Case {
        const char* method;
        std::optional<std::string> withFieldName;
        bool names;
    } cases[] = {
        {"Single", "1", true},   {"Single", "0", false},   {"Single", std::nullopt, false},
        {"Multiple", "1", true}, {"Multiple", "0", false}, {"Multiple", std::nullopt, false},
    };
    makeOrders(3);
    settings();
    // The name lines in full, byte for byte, for the first case.
    const std::string literal = std::string("id;customer;fname\r\n") + "1;Anna;" + txt(1) +
                                "\r\nline_no;item;qty\r\n1;Flour;4\r\n2;Yeast;10\r\nn_lines;total\r\n2;14\r\n";
    ASSERT_EQ(block(1, true), literal);
    int seq = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " WithFieldName " + c.withFieldName.value_or("NULL"));
        emptyExtract();
        sql("DELETE FROM delivered");
        redefine({{"Seq", std::to_string(++seq)}, {"ExtractionMethod", c.method}, {"WithFieldName", c.withFieldName}});
        view.log.clear();
        view.steps.clear();

        clickTest();

        EXPECT_TRUE(errorBoxes().empty()) << errorBoxes().front();
        if (std::string(c.method) == "Single") {
            EXPECT_EQ(outFiles(), std::vector<std::string>{txt(1)});
            EXPECT_EQ(outFile(txt(1)), block(1, c.names) + block(2, c.names) + block(3, c.names));
            EXPECT_EQ(logged("Single File process.."), 1);
            // Once, after the walk: the last row's variables.
            EXPECT_EQ(delivered(), (std::vector<std::string>{"3/Cleo"}));
        } else {
            EXPECT_EQ(outFiles(), (std::vector<std::string>{txt(1), txt(2), txt(3)}));
            for (int i = 1; i <= 3; ++i) EXPECT_EQ(outFile(txt(i)), block(i, c.names)) << i;
            EXPECT_EQ(logged("Multiple File process.."), 1);
            EXPECT_EQ(delivered(), (std::vector<std::string>{"1/Anna", "2/Ben", "3/Cleo"}));
        }
        EXPECT_EQ(view.steps, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    }
}

TEST_F(HeadDetailLayouts, FooterLeftOutWhenItsQueryIsEmpty) {
    struct Case {
        const char* method;
        std::optional<std::string> footer;
    } cases[] = {{"Single", ""}, {"Single", std::nullopt}, {"Multiple", ""}, {"Multiple", std::nullopt}};
    makeOrders(3);
    settings();
    int seq = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.footer ? " empty" : " NULL"));
        emptyExtract();
        redefine({{"Seq", std::to_string(++seq)}, {"ExtractionMethod", c.method}, {"QueryFooter", c.footer}});
        // The footer query is not touched at all.
        parts().qFooter.close();
        parts().qFooter.setSQL("SELECT 'untouched'");

        clickTest();

        EXPECT_TRUE(errorBoxes().empty());
        if (std::string(c.method) == "Single") {
            EXPECT_EQ(outFile(txt(1)), block(1, true, false) + block(2, true, false) + block(3, true, false));
        } else {
            for (int i = 1; i <= 3; ++i) EXPECT_EQ(outFile(txt(i)), block(i, true, false)) << i;
        }
        EXPECT_EQ(parts().qFooter.sql(), "SELECT 'untouched'");
        EXPECT_FALSE(parts().qFooter.active());
    }
}

TEST_F(HeadDetailLayouts, SectionsWriteEveryColumnAndOneLinePerRow) {
    // Columns bearing the file-name and archive-name columns' names are written too,
    // and a header of three rows gives three lines.
    makeOrders(1);
    settings();
    define({{"FieldName4ZipFileName", "zname"},
            {"QueryHeader",
             "SELECT fname, zname, line_no FROM orders JOIN order_lines ON order_id = id "
             "WHERE id = @oid UNION ALL SELECT 'x', NULL, 3 ORDER BY line_no"},
            {"QueryDetail", "SELECT 1 AS one FROM orders WHERE id = -1"},
            {"QueryFooter", "SELECT @oid AS oid, @customer AS customer"}});

    clickTest();

    ASSERT_TRUE(errorBoxes().empty()) << errorBoxes().front();
    EXPECT_EQ(outFile(txt(1)), crlf({"fname;zname;line_no", txt(1) + ";" + prefix() + "Z1;1",
                                     txt(1) + ";" + prefix() + "Z1;2", "x;;3", "one", "oid;customer", "1;Anna"}));
}

TEST_F(HeadDetailLayouts, BlankFooterCountsAsSetAndReachesTheServer) {
    makeOrders(2);
    settings();
    define({{"ExtractionMethod", "Multiple"}, {"QueryFooter", " "}});

    clickTest();

    ASSERT_EQ(errorBoxes().size(), 1u);
    EXPECT_NE(errorBoxes()[0].find("Query was empty"), std::string::npos) << errorBoxes()[0];
    // Header and detail of the first row were written before the footer failed.
    EXPECT_EQ(outFiles(), std::vector<std::string>{txt(1)});
    EXPECT_EQ(outFile(txt(1)), block(1, true, false));
    EXPECT_TRUE(delivered().empty());
}

}  // namespace
}  // namespace norva::test
