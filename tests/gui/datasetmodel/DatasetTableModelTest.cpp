// The grid model over a dataset: what a grid shows, how it follows the
// dataset, and how a chosen row moves the dataset (saving an edit first).
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <algorithm>

#include "ScriptedDialogs.h"
#include "platform/ui/DatasetTableModel.h"

using namespace norva;
using norva::test::ScriptedDialogs;

namespace {

// Rows in memory, kept ordered by the first column when `sorted` (like a table
// with an ORDER BY), so that a save can move a record.
class MemoryDataset : public Dataset {
public:
    std::vector<std::string> columns{"Seq", "Description", "Hidden"};
    std::vector<std::vector<Value>> rows;
    bool sorted = false;

    bool canModify() const override { return true; }

protected:
    void doOpen() override
    {
        for (const auto& c : columns)
            addField(FieldDef{c, FieldType::String, "TEXT", 0});
    }
    void doClose() override {}
    int rowCount() const override { return static_cast<int>(rows.size()); }
    Value rowValue(int row, int field) const override { return rows[static_cast<size_t>(row)][static_cast<size_t>(field)]; }
    int writeRecord(bool inserting, int row, const std::vector<Value>& values, const std::vector<bool>&) override
    {
        if (inserting)
            rows.insert(rows.begin() + row, values);
        else
            rows[static_cast<size_t>(row)] = values;
        if (!sorted)
            return row;
        std::vector<Value> saved = values;
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return std::get<std::string>(a[0]) < std::get<std::string>(b[0]);
        });
        return static_cast<int>(std::find(rows.begin(), rows.end(), saved) - rows.begin());
    }
    void deleteRecord(int row) override { rows.erase(rows.begin() + row); }
};

std::vector<Value> row(const char* seq, const char* description)
{
    return {Value(std::string(seq)), Value(std::string(description)), Value()};
}

class DatasetTableModelTest : public ::testing::Test {
protected:
    MemoryDataset ds;
    ScriptedDialogs dialogs;

    void SetUp() override
    {
        ds.rows = {row("a", "Alpha"), row("c", "Gamma"), row("e", "Epsilon")};
    }

    static QStringList shown(const QAbstractItemModel& m, int column = 1)
    {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.index(r, column).data().toString();
        return out;
    }
};

TEST_F(DatasetTableModelTest, ShowsTheChosenFieldsReadOnly)
{
    DatasetTableModel model(ds, {"seq", "DESCRIPTION", "NoSuchField"});
    EXPECT_EQ(model.rowCount(), 0);  // closed
    ds.open();
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "DESCRIPTION");
    EXPECT_EQ(shown(model, 0), (QStringList{"a", "c", "e"}));
    EXPECT_EQ(shown(model, 1), (QStringList{"Alpha", "Gamma", "Epsilon"}));
    EXPECT_FALSE(model.index(0, 2).data().isValid());
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    ds.close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DatasetTableModelTest, FollowsEditsInsertsAndDeletes)
{
    ds.open();
    DatasetTableModel model(ds, {"Seq", "Description"});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    ds.setRecNo(2);
    ds.edit();
    ds.fieldByName("Description").setString("Gamma 2");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(shown(model), (QStringList{"Alpha", "Gamma 2", "Epsilon"}));
    ds.cancel();
    EXPECT_EQ(shown(model), (QStringList{"Alpha", "Gamma", "Epsilon"}));

    // The record being inserted shows at its place before it is saved.
    ds.insert();
    ds.fieldByName("Seq").setString("b");
    ds.fieldByName("Description").setString("Beta");
    EXPECT_EQ(shown(model), (QStringList{"Alpha", "Beta", "Gamma", "Epsilon"}));
    ds.post();
    EXPECT_EQ(shown(model), (QStringList{"Alpha", "Beta", "Gamma", "Epsilon"}));

    ds.first();
    ds.remove();
    EXPECT_EQ(shown(model), (QStringList{"Beta", "Gamma", "Epsilon"}));
}

TEST_F(DatasetTableModelTest, ChosenRowMovesTheDatasetAndTheSelectionFollowsIt)
{
    ds.open();
    QTableView view;
    DatasetTableModel model(ds, {"Seq", "Description"});
    model.bindView(&view, dialogs);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.currentIndex().row(), 0);

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(2, 0)).center());
    EXPECT_EQ(ds.recNo(), 3);
    ds.prior();
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(1, {}));
    EXPECT_TRUE(dialogs.boxes().empty());
}

struct LeaveCase {
    const char* name;
    bool sorted;
    bool inserting;     // else editing row 2 ("c")
    const char* newSeq;  // nullptr: leave the record unchanged
    int clickRow;        // view row chosen
    const char* expectDescription;  // of the record current afterwards
    QStringList expectRows;
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class LeaveRecordTest : public DatasetTableModelTest, public ::testing::WithParamInterface<LeaveCase> {};

// Choosing another row while a record is edited or inserted saves it first
// (drops it when unchanged), then stands on the row that was chosen.
TEST_P(LeaveRecordTest, SavesThenStandsOnTheChosenRow)
{
    const LeaveCase& c = GetParam();
    ds.sorted = c.sorted;
    ds.open();
    QTableView view;
    DatasetTableModel model(ds, {"Seq", "Description"});
    model.bindView(&view, dialogs);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    if (c.inserting) {
        ds.setRecNo(2);
        ds.insert();  // before "c", shown as view row 1
        if (c.newSeq) {
            ds.fieldByName("Seq").setString(c.newSeq);
            ds.fieldByName("Description").setString("New");
        }
    } else {
        ds.setRecNo(2);
        ds.edit();
        if (c.newSeq) {
            ds.fieldByName("Seq").setString(c.newSeq);
            ds.fieldByName("Description").setString("Gamma moved");
        }
    }
    const QString chosen = model.index(c.clickRow, 1).data().toString();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(c.clickRow, 0)).center());

    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    EXPECT_EQ(ds.fieldByName("Description").asString(), c.expectDescription);
    EXPECT_EQ(QString::fromStdString(ds.fieldByName("Description").asString()), chosen);
    EXPECT_EQ(shown(model), c.expectRows);
    EXPECT_EQ(view.currentIndex().row(), ds.recNo() - 1);
    EXPECT_TRUE(dialogs.boxes().empty());
}

const LeaveCase kLeaveCases[] = {
    {"EditUnchangedDown", false, false, nullptr, 2, "Epsilon", {"Alpha", "Gamma", "Epsilon"}},
    {"EditSavedInPlaceUp", false, false, "c2", 0, "Alpha", {"Alpha", "Gamma moved", "Epsilon"}},
    {"EditSavedMovesPastChosen", true, false, "z", 2, "Epsilon", {"Alpha", "Epsilon", "Gamma moved"}},
    {"EditSavedMovesBeforeChosen", true, false, "0", 0, "Alpha", {"Gamma moved", "Alpha", "Epsilon"}},
    {"InsertUnchangedDropped", false, true, nullptr, 3, "Epsilon", {"Alpha", "Gamma", "Epsilon"}},
    {"InsertSavedInPlace", false, true, "b", 3, "Epsilon", {"Alpha", "New", "Gamma", "Epsilon"}},
    {"InsertSavedSortedLast", true, true, "x", 2, "Gamma", {"Alpha", "Gamma", "Epsilon", "New"}},
    {"InsertSavedSortedFirst", true, true, "0", 0, "Alpha", {"New", "Alpha", "Gamma", "Epsilon"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LeaveRecordTest, ::testing::ValuesIn(kLeaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatasetTableModelTest, RefusedSaveKeepsTheRecordAndTheSelection)
{
    struct Refusal {
        bool silent;
        size_t boxes;
    };
    for (Refusal r : {Refusal{false, 1}, Refusal{true, 0}}) {
        MemoryDataset data;
        data.rows = {row("a", "Alpha"), row("c", "Gamma")};
        data.beforePost = [&](Dataset&) {
            if (r.silent)
                throw SilentAbort();
            throw std::runtime_error("\"Description\" must have Value");
        };
        data.open();
        ScriptedDialogs boxes;
        QTableView view;
        DatasetTableModel model(data, {"Seq", "Description"});
        model.bindView(&view, boxes);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        data.edit();
        data.fieldByName("Description").setString("");

        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(1, 0)).center());
        EXPECT_EQ(data.state(), Dataset::State::Edit);
        EXPECT_EQ(data.recNo(), 1);
        EXPECT_EQ(view.currentIndex().row(), 0);
        ASSERT_EQ(boxes.boxes().size(), r.boxes);
        if (r.boxes) {
            EXPECT_EQ(boxes.boxes()[0].text, "\"Description\" must have Value.");
        }
    }
}

}  // namespace
