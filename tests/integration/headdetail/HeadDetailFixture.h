#pragma once
// The export test bed for the header/detail/footer layouts: one definition, and a
// test database holding orders and their lines.
#include <string>
#include <vector>

#include "ExportTestBed.h"

namespace norva::test {

class HeadDetailTest : public ExportTest {
public:
    HeadDetailTest() : ExportTest("norva-hd", "norva_hd") {}

    std::string prefix() const { return prefix_; }
    // Names of order i's text file and archive (as the data holds them).
    std::string txt(int i) const { return prefix_ + "o" + std::to_string(i) + ".txt"; }
    std::string zip(int i) const { return prefix_ + "Z" + std::to_string(i) + ".zip"; }
    // The golden lines of orders 1..3 with the default queries: header, detail and
    // footer, each after its column-name line when `names`.
    std::string block(int i, bool names = true, bool footer = true) const;

protected:
    void SetUp() override;

    // The test database: orders 1..n (id, customer, fname = "<p>o<id>.txt",
    // zname = "<p>Z<id>"), order_lines, and the table delivered(oid, customer) that
    // the closing statements write. <p> is prefix(), unique to this test.
    void makeOrders(int n);

    // The definition's defaults: engine RAW, "Single" header/detail, ";" delimiter
    // with column names, named by fname, SetVar1 oid and SetVar2 customer, the
    // header, detail and footer queries below, no archive, and the closing
    // statement that records @oid and @customer in delivered.
    SqlRow definitionDefaults() const override;

    // Rows the closing statements wrote, "oid/customer" each, in insertion order.
    std::vector<std::string> delivered();

    // Between the cases of a table: the files of the extract folder removed.
    void emptyExtract();
    // The one definition replaced by define(columns), read again by the runner.
    void redefine(const SqlRow& columns);
    // The same, and the settings row replaced by settings(settingsColumns).
    void redefine(const SqlRow& columns, const SqlRow& settingsColumns);

private:
    std::string prefix_;
};

// The header, detail and footer queries of the default definition.
extern const char* const kHeaderSql;
extern const char* const kDetailSql;
extern const char* const kFooterSql;

}  // namespace norva::test
