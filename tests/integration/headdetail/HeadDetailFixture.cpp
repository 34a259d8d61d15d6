/*
 * Builds the test bed for header/detail/footer exports. SetUp creates three empty tables under a
 * per-run file-name prefix, and makeOrders fills them. definitionDefaults supplies the one export
 * definition, whose queries read those tables through @oid. block gives the text the export should
 * write for orders 1 to 3, and delivered reads back what the closing statement recorded.
 * emptyExtract and redefine reset the output folder and the stored definition between the cases of
 * one test.
 */
#include "HeadDetailFixture.h"

#include "SqliteFile.h"

namespace norva::test {

const char* const kHeaderSql = "SELECT id, customer, fname FROM orders WHERE id = @oid";
const char* const kDetailSql = "SELECT line_no, item, qty FROM order_lines WHERE order_id = @oid ORDER BY line_no";
const char* const kFooterSql = "SELECT COUNT(*) AS n_lines, SUM(qty) AS total FROM order_lines WHERE order_id = @oid";

// The texts mirror makeOrders: order 1 has two lines with qty 4 and 10, so its footer is 2;14, and
// order 3 has one line of qty 3, so 1;3. Any i other than 1 or 2 yields order 3's text.
std::string HeadDetailTest::block(int i, bool names, bool footer) const {
    struct OrderText {
        std::string header;
        std::vector<std::string> detail;
        std::string footer;
    };
    const OrderText o = i == 1   ? OrderText{"1;Anna;" + txt(1), {"1;Flour;4", "2;Yeast;10"}, "2;14"}
                        : i == 2 ? OrderText{"2;Ben;" + txt(2), {}, "0;"}  // no lines: SUM is NULL, an empty field
                                 : OrderText{"3;Cleo;" + txt(3), {"1;Item 3;3"}, "1;3"};
    std::string b;
    if (names) b += crlf({"id;customer;fname"});
    b += crlf({o.header});
    if (names) b += crlf({"line_no;item;qty"});
    for (const auto& d : o.detail) b += crlf({d});
    // With footer false, both the footer's name line and its row are left out, matching a
    // definition with no footer query.
    if (footer) {
        if (names) b += crlf({"n_lines;total"});
        b += crlf({o.footer});
    }
    return b;
}

void HeadDetailTest::SetUp() {
    ExportTest::SetUp();
    // The prefix keeps this run's file and archive names apart from those of other runs (see txt
    // and zip).
    prefix_ = "hd" + runId + "_";
    admin.execute(
        "CREATE TABLE orders (id INT PRIMARY KEY, customer VARCHAR(40), fname VARCHAR(100), zname VARCHAR(100))");
    admin.execute("CREATE TABLE order_lines (order_id INT, line_no INT, item VARCHAR(40), qty INT)");
    // seq is AUTO_INCREMENT so that delivered() can list the closing statements' rows in the order
    // they were inserted.
    admin.execute("CREATE TABLE delivered (seq INT AUTO_INCREMENT PRIMARY KEY, oid VARCHAR(20), customer VARCHAR(40))");
}

void HeadDetailTest::makeOrders(int n) {
    static const char* const customers[] = {"Anna", "Ben", "Cleo", "Dan", "Eve", "Finn", "Gus"};
    for (int i = 1; i <= n; ++i) {
        const std::string id = std::to_string(i);
        admin.execute("INSERT INTO orders VALUES (" + id + ", '" + customers[(i - 1) % 7] + "', '" + txt(i) + "', '" +
                      prefix_ + "Z" + id + "')");
    }
    // Order 1 has two lines, order 2 none, every later order one.
    admin.execute("INSERT INTO order_lines VALUES (1, 1, 'Flour', 4), (1, 2, 'Yeast', 10)");
    // Each order i from 3 up gets one line 'Item i' with qty i, which is what block(3) expects;
    // with n below 3 only order 1's lines exist.
    for (int i = 3; i <= n; ++i)
        admin.execute("INSERT INTO order_lines VALUES (" + std::to_string(i) + ", 1, 'Item " + std::to_string(i) +
                      "', " + std::to_string(i) + ")");
}

SqlRow HeadDetailTest::definitionDefaults() const {
    return {{"Seq", "1"},
            {"Description", "orders"},
            {"ExtractionMethod", "Single"},
            {"WithFieldName", "1"},
            {"FieldDelimeter", ";"},
            {"FieldName4Filename", "fname"},
            {"FieldName4ZipFileName", ""},
            {"QueryLoop", ""},
            {"QueryPending", "SELECT id AS oid, customer, fname, zname FROM orders ORDER BY id"},
            {"SetVar1", "oid"},
            {"SetVar2", "customer"},
            {"SetVar3", ""},
            {"HeaderAndDetail", "1"},
            {"QueryHeader", kHeaderSql},
            {"QueryDetail", kDetailSql},
            {"QueryFooter", kFooterSql},
            {"SingleZipFile", "1"},
            {"QueryExecAfter", "INSERT INTO delivered (oid, customer) VALUES (@oid, @customer)"},
            {"ExtractEngine", "RAW"},
            {"set_var_query_bf_pending", ""}};
}

std::vector<std::string> HeadDetailTest::delivered() {
    std::vector<std::string> list;
    for (const auto& r : rows("SELECT oid, customer FROM delivered ORDER BY seq")) list.push_back(r[0] + "/" + r[1]);
    return list;
}

void HeadDetailTest::emptyExtract() {
    for (const auto& f : outFiles()) std::filesystem::remove(out / f);
}

void HeadDetailTest::redefine(const SqlRow& columns) {
    sqlExec(parameterDb(), "DELETE FROM query");
    define(columns);
    // Both tables are reopened after their rows change so that the runner reads the new
    // definition.
    parts().TQuery.close();
    parts().TQuery.open();
}

void HeadDetailTest::redefine(const SqlRow& columns, const SqlRow& settingsColumns) {
    sqlExec(parameterDb(), "DELETE FROM query; DELETE FROM parameter");
    define(columns);
    settings(settingsColumns);
    parts().TQuery.close();
    parts().TQuery.open();
    parts().TParameter.close();
    parts().TParameter.open();
}

}  // namespace norva::test
