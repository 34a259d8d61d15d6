// The grid model over a dataset: what a grid shows, how it follows the
// dataset, and how a chosen row moves the dataset (saving an edit first).
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include "ScriptedDialogs.h"
#include "platform/ui/DatasetTableModel.h"

using namespace norva;
using norva::test::ScriptedDialogs;

namespace {

// Rows in memory, kept ordered by the first column when `sorted` (like a table
// with an ORDER BY), so that a save can move a record.
class MemoryDataset : public Dataset {
public:
    // Hidden is never chosen by the tests' models. row() leaves it null, so it checks that
    // unchosen fields do not show.
    std::vector<std::string> columns{"Seq", "Description", "Hidden"};
    std::vector<std::vector<Value>> rows;
    bool sorted = false;

    bool canModify() const override { return true; }

protected:
    void doOpen() override {
        for (const auto& c : columns) addField(FieldDef{c, FieldType::String, "TEXT", 0});
    }
    void doClose() override {}
    int rowCount() const override { return static_cast<int>(rows.size()); }
    Value rowValue(int row, int field) const override {
        return rows[static_cast<size_t>(row)][static_cast<size_t>(field)];
    }
    // Returns the index the saved record ends up at. When sorted, rows are stably sorted by Seq
    // and the first row equal to the saved values is found: editing "c" to "z" in a, c, e gives a,
    // e, z and returns 2.
    int writeRecord(bool inserting, int row, const std::vector<Value>& values, const std::vector<bool>&) override {
        if (inserting)
            rows.insert(rows.begin() + row, values);
        else
            rows[static_cast<size_t>(row)] = values;
        if (!sorted) return row;
        std::vector<Value> saved = values;
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return std::get<std::string>(a[0]) < std::get<std::string>(b[0]);
        });
        return static_cast<int>(std::find(rows.begin(), rows.end(), saved) - rows.begin());
    }
    void deleteRecord(int row) override { rows.erase(rows.begin() + row); }
};

// A row with Seq and Description set and Hidden null.
std::vector<Value> row(const char* seq, const char* description) {
    return {Value(std::string(seq)), Value(std::string(description)), Value()};
}

class DatasetTableModelTest : public ::testing::Test {
protected:
    MemoryDataset ds;
    ScriptedDialogs dialogs;

    void SetUp() override { ds.rows = {row("a", "Alpha"), row("c", "Gamma"), row("e", "Epsilon")}; }

    // Column 1 is Description in every model the tests build.
    static QStringList shown(const QAbstractItemModel& m, int column = 1) {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, column).data().toString();
        return out;
    }
};

// Field names match regardless of case ("seq" shows Seq's values), while the header keeps the text
// as given. An unknown name gives a column with no data. Closed, the model has no rows.
TEST_F(DatasetTableModelTest, ShowsTheChosenFieldsReadOnly) {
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

TEST_F(DatasetTableModelTest, FollowsEditsInsertsAndDeletes) {
    ds.open();
    DatasetTableModel model(ds, {"Seq", "Description"});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Record numbers start at 1: record 2 is "c", Gamma.
    ds.setRecNo(2);
    ds.edit();
    ds.fieldByName("Description").setString("Gamma 2");
    // Each field change signals dataChanged once.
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

// bindView starts the selection on row 0. Clicking view row 2 moves the dataset to record 3, and
// prior moves the selection back to row 1.
TEST_F(DatasetTableModelTest, ChosenRowMovesTheDatasetAndTheSelectionFollowsIt) {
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
    bool inserting;                 // else editing row 2 ("c")
    const char* newSeq;             // nullptr: leave the record unchanged
    int clickRow;                   // view row chosen
    const char* expectDescription;  // of the record current afterwards
    QStringList expectRows;
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class LeaveRecordTest : public DatasetTableModelTest, public ::testing::WithParamInterface<LeaveCase> {};

// Choosing another row while a record is edited or inserted saves it first
// (drops it when unchanged), then stands on the row that was chosen.
TEST_P(LeaveRecordTest, SavesThenStandsOnTheChosenRow) {
    const LeaveCase& c = GetParam();
    ds.sorted = c.sorted;
    ds.open();
    QTableView view;
    DatasetTableModel model(ds, {"Seq", "Description"});
    model.bindView(&view, dialogs);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // In both branches the record is at view row 1: an insert is placed before "c", and an edit is
    // on "c" itself.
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
    // The chosen row's Description is read before the click, since the save can move rows. The
    // checks then show the dataset stands on that record, not on the clicked index.
    const QString chosen = model.index(c.clickRow, 1).data().toString();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(c.clickRow, 0)).center());

    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    EXPECT_EQ(ds.fieldByName("Description").asString(), c.expectDescription);
    EXPECT_EQ(QString::fromStdString(ds.fieldByName("Description").asString()), chosen);
    EXPECT_EQ(shown(model), c.expectRows);
    // The selection follows the dataset's record, one above its record number.
    EXPECT_EQ(view.currentIndex().row(), ds.recNo() - 1);
    EXPECT_TRUE(dialogs.boxes().empty());
}

// In EditSavedMovesPastChosen, row 2 is Epsilon at click time; saving "z" gives a, e, z, so
// Epsilon is at row 1 and current. In InsertSavedSortedLast, row 2 is Gamma (New sits at row 1);
// the save moves New last, leaving Gamma at row 1.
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

// beforePost refuses the save, in turn with an error and with SilentAbort. Either way the click is
// undone: record 1 stays in Edit and the selection stays on row 0. Only the error shows a box, and
// the box text has a period added.
TEST_F(DatasetTableModelTest, RefusedSaveKeepsTheRecordAndTheSelection) {
    struct Refusal {
        bool silent;
        size_t boxes;
    };
    for (Refusal r : {Refusal{false, 1}, Refusal{true, 0}}) {
        MemoryDataset data;
        data.rows = {row("a", "Alpha"), row("c", "Gamma")};
        data.beforePost = [&](Dataset&) {
            if (r.silent) throw SilentAbort();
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

// ---- Column titles ----

namespace {

// The horizontal extent of the text's ink inside one section of a grabbed
// header: dark pixels, away from the section's border lines.
struct Ink {
    int left = -1, right = -1;
    int width() const { return left < 0 ? 0 : right - left + 1; }
};

// A column counts as inked if any pixel in it is darker than gray 170. The scan skips the first
// pixel and the last two of the section, and two rows at the top and bottom, to stay off the
// border lines.
Ink inkOf(const QImage& header, int x0, int width) {
    Ink ink;
    for (int x = x0 + 1; x < x0 + width - 2; ++x)
        for (int y = 2; y < header.height() - 2; ++y)
            if (qGray(header.pixel(x, y)) < 170) {
                if (ink.left < 0) ink.left = x;
                ink.right = x;
                break;
            }
    return ink;
}

}  // namespace

// With a whole row selected, the titles keep the regular face, start at the
// left and are cut at their end, at the widths the two windows give them.
TEST(DatasetTableModelTitles, ReadFromTheStartInTheRegularFaceAndCutAtTheEnd) {
    struct Title {
        const char* name;
        int width;
    };
    // The main window's grid gives Description 60 pixels; the settings window's grid the rest.
    const Title titles[] = {{"Seq", 43},
                            {"Description", 60},
                            {"ExtractionMethod", 95},
                            {"WithFieldName", 88},
                            {"FieldDelimeter", 73},
                            {"FieldName4Filename", 107},
                            {"FieldName4ZipFileName", 122},
                            {"QueryPending", 74},
                            {"SetVar1", 107},
                            {"QueryHeader", 82},
                            {"QueryDetail", 76},
                            {"QueryExecAfter", 100}};
    MemoryDataset ds;
    ds.columns.clear();
    QStringList names;
    for (const Title& t : titles) {
        ds.columns.push_back(t.name);
        names << QString::fromLatin1(t.name);
    }
    // Three rows, each field holding "value".
    ds.rows.assign(3, std::vector<Value>(ds.columns.size(), Value(std::string("value"))));
    ds.open();
    ScriptedDialogs dialogs;
    QWidget window;
    window.setFont(QFont(QStringLiteral("Tahoma"), 8));  // as both windows ask; the machine may substitute
    QTableView view(&window);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    DatasetTableModel model(ds, names);
    model.bindView(&view, dialogs);
    int total = 0;
    for (int i = 0; i < static_cast<int>(std::size(titles)); ++i) {
        view.horizontalHeader()->resizeSection(i, titles[i].width);
        total += titles[i].width;
    }
    // Wide enough for every section, the row header and 40 pixels more, so no title is scrolled
    // out of the grab.
    view.resize(total + view.verticalHeader()->width() + 40, 160);
    window.resize(view.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Clicking a cell of view row 1 selects the whole row and moves the dataset to record 2.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(view.model()->index(1, 2)).center());
    ASSERT_EQ(ds.recNo(), 2);
    ASSERT_TRUE(view.selectionModel()->isRowSelected(1, {}));

    QHeaderView* header = view.horizontalHeader();
    const QImage shot = header->grab().toImage();
    // When the environment variable names a path, the grabbed header is saved there for
    // inspection.
    if (const QByteArray path = qgetenv("NORVA_GRID_SCREENSHOT"); !path.isEmpty())
        shot.save(QString::fromLocal8Bit(path));
    const QFontMetrics regular(header->font());
    QFont boldFont = header->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int i = 0; i < static_cast<int>(std::size(titles)); ++i) {
        const QString title = QString::fromLatin1(titles[i].name);
        SCOPED_TRACE(title.toStdString() + " at " + std::to_string(titles[i].width));
        const int x0 = header->sectionViewportPosition(i);
        const int width = titles[i].width;
        // The expected title: the regular face cut with an ellipsis to the section width less a
        // margin on each side.
        const QString shown = regular.elidedText(title, Qt::ElideRight, width - 2 * margin);
        const Ink ink = inkOf(shot, x0, width);
        ASSERT_GE(ink.left, 0);
        EXPECT_LE(ink.left, x0 + margin + 2);           // starts at the left
        EXPECT_LE(ink.right, x0 + width - margin + 1);  // ends inside: cut by an ellipsis, not the border
        const int regularWidth = regular.tightBoundingRect(shown).width();
        const int boldWidth = bold.tightBoundingRect(shown).width();
        // The ink is within 2 pixels of the regular text's width and closer to it than to the bold
        // width, so the selected row does not embolden the titles.
        EXPECT_NEAR(ink.width(), regularWidth, 2);
        EXPECT_LT(std::abs(ink.width() - regularWidth), std::abs(ink.width() - boldWidth));
    }
}
