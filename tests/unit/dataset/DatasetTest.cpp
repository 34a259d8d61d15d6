// The dataset framework's rules, driven through a real SQLite table.
#include <gtest/gtest.h>

#include "DatasetFixture.h"
#include "platform/ui/Dialogs.h"

namespace norva::test {
namespace {

class DatasetTest : public SqliteFileTest {
protected:
    SqliteTable table{conn, "query", "TQuery"};

    void SetUp() override {
        SqliteFileTest::SetUp();
        exec("CREATE TABLE query (Seq INTEGER, Description VARCHAR(50), QueryFooter TEXT)");
        exec("INSERT INTO query VALUES (1, 'first', NULL)");
        exec("INSERT INTO query VALUES (2, '', 'footer')");
        exec("INSERT INTO query VALUES (3, 'third', '')");
        table.open();
    }
};

// Each spelling differs from the declared name only in ASCII case, and each must resolve to the
// field that keeps its declared spelling "Description".
TEST_F(DatasetTest, FieldsAreFoundByNameIgnoringAsciiCase) {
    for (const char* name : {"description", "DESCRIPTION", "DeScRiPtIoN"}) {
        ASSERT_NE(table.findField(name), nullptr) << name;
        EXPECT_EQ(table.fieldByName(name).name(), "Description");
    }
    // Lookup by name returns the same Field object as lookup by index, so handles can be compared
    // by address.
    EXPECT_EQ(&table.fieldByName("seq"), &table.field(0));
    // A prefix of a name does not match: findField reports absence with nullptr, while fieldByName
    // throws.
    EXPECT_EQ(table.findField("Descriptio"), nullptr);
    try {
        table.fieldByName("Nope");
        FAIL() << "no error";
    } catch (const DatasetError& e) {
        // The message is the dataset's name, a colon, then the missing field name in quotes.
        EXPECT_STREQ(e.what(), "TQuery: Field 'Nope' not found");
    }
}

TEST_F(DatasetTest, NullIsDistinctFromEmptyText) {
    auto& footer = table.fieldByName("QueryFooter");
    auto& description = table.fieldByName("Description");
    // Row 1's footer was inserted as NULL; asString still reads it as empty text, so only isNull
    // tells NULL and '' apart.
    EXPECT_TRUE(footer.isNull());  // row 1
    EXPECT_EQ(footer.asString(), "");
    table.next();
    EXPECT_FALSE(description.isNull());  // row 2: ''
    EXPECT_EQ(description.asString(), "");
    table.next();
    // Row 3 holds '' in the footer, which is not NULL even though it reads the same as row 1
    // through asString.
    EXPECT_FALSE(footer.isNull());  // row 3: ''

    // Writing keeps the difference too.
    table.edit();
    // Row 3 is current here; the post writes the footer back as NULL and the description as a
    // zero-length text value.
    footer.setNull();
    description.setString("");
    table.post();
    // typeof and length are read through the second connection, so the check sees what was stored
    // rather than the dataset's own buffer.
    EXPECT_EQ(readBack("SELECT QueryFooter IS NULL, typeof(Description), length(Description) FROM query WHERE Seq = 3"),
              std::vector<std::string>{"1|text|0"});
}

TEST_F(DatasetTest, WalkingPastTheLastRowKeepsTheLastRowCurrent) {
    auto& seq = table.fieldByName("Seq");
    std::vector<std::int64_t> seen;
    // Right after open the first row is current and bof is already true.
    EXPECT_TRUE(table.bof());
    // The loop ends when next is called on row 3: eof becomes true, but the cursor stays on row 3.
    for (table.first(); !table.eof(); table.next()) seen.push_back(seq.asInteger());
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_TRUE(table.eof());
    // recNo counts from 1, so it still reports 3 after running past the end.
    EXPECT_EQ(table.recNo(), 3);
    EXPECT_EQ(seq.asInteger(), 3);
    // A further next at eof changes nothing: Seq is still 3.
    table.next();
    EXPECT_EQ(seq.asInteger(), 3);

    // One step back clears eof and makes row 2 current.
    table.prior();
    EXPECT_FALSE(table.eof());
    EXPECT_EQ(seq.asInteger(), 2);
    // From row 2 this prior reaches row 1; the following one is the step that goes past the start.
    table.prior();
    table.prior();  // before the first: bof, first row stays current
    EXPECT_TRUE(table.bof());
    EXPECT_EQ(seq.asInteger(), 1);

    // last sets eof as well as moving to row 3, the same state the loop left.
    table.last();
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.recNo(), 3);
    // setRecNo takes the same 1-based number that recNo reports.
    table.setRecNo(2);
    EXPECT_EQ(seq.asInteger(), 2);
    EXPECT_EQ(table.recordCount(), 3);
}

TEST_F(DatasetTest, AnEmptyTableIsAtBothEndsAndReadsAsNull) {
    exec("DELETE FROM query");
    // refresh rereads the table, which is now empty after the DELETE on the same connection.
    table.refresh();
    EXPECT_TRUE(table.isEmpty());
    EXPECT_TRUE(table.eof());
    EXPECT_TRUE(table.bof());
    // With no rows, recNo is 0 rather than 1.
    EXPECT_EQ(table.recNo(), 0);
    // Fields of an empty dataset read as NULL, and as empty text through asString.
    EXPECT_TRUE(table.fieldByName("Seq").isNull());
    EXPECT_EQ(table.fieldByName("Description").asString(), "");
    // Moving on an empty dataset raises no error and leaves it at eof.
    table.next();
    EXPECT_TRUE(table.eof());
}

TEST_F(DatasetTest, ValuesCanOnlyBeSetWhileEditingOrInserting) {
    try {
        // In Browse state a setter throws instead of changing the buffer.
        table.fieldByName("Description").setString("x");
        FAIL() << "no error";
    } catch (const DatasetError& e) {
        EXPECT_STREQ(e.what(), "TQuery: Dataset not in edit or insert mode");
    }
    table.edit();
    // Entering Edit alone does not mark the record modified; only a set value does.
    EXPECT_FALSE(table.modified());
    table.fieldByName("Description").setString("x");
    EXPECT_TRUE(table.modified());
    // fieldModified takes a field index: 1 is Description, which was set, and 0 is Seq, which was
    // not.
    EXPECT_TRUE(table.fieldModified(1));
    EXPECT_FALSE(table.fieldModified(0));
}

TEST_F(DatasetTest, AfterInsertFillsTheNewRecordWhichStaysInInsertState) {
    int calls = 0;
    // The handler runs once inside insert, after the state has become Insert and while every field
    // is still NULL, so it can fill defaults with setters that need insert mode.
    table.afterInsert = [&](Dataset& ds) {
        ++calls;
        EXPECT_EQ(ds.state(), Dataset::State::Insert);
        EXPECT_TRUE(ds.fieldByName("Seq").isNull());
        ds.fieldByName("Seq").setInteger(0);
        ds.fieldByName("Description").setString("");
    };
    table.insert();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(table.state(), Dataset::State::Insert);
    // Values set by afterInsert count as changes of the new record.
    EXPECT_TRUE(table.modified());
    // Seq was set as the integer 0, and asString renders it as "0".
    EXPECT_EQ(table.fieldByName("Seq").asString(), "0");
    EXPECT_TRUE(table.fieldByName("QueryFooter").isNull());
    // cancel drops the inserted record without writing it; the other connection still counts only
    // the three setup rows.
    table.cancel();
    EXPECT_EQ(table.state(), Dataset::State::Browse);
    EXPECT_EQ(readBack("SELECT count(*) FROM query"), std::vector<std::string>{"3"});
}

TEST_F(DatasetTest, AnExceptionInBeforePostStopsThePostAndKeepsTheRecord) {
    struct Case {
        const char* what;
        std::function<void()> raise;
    };
    // A SilentAbort and an ordinary runtime_error are both tried, and each must stop the post the
    // same way.
    const Case cases[] = {
        {"silent abort", [] { throw SilentAbort(); }},
        {"error", [] { throw std::runtime_error("refused"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool refuse = true;
        // refuse is captured by reference, so the second post in the same iteration runs the same
        // handler and goes through.
        table.beforePost = [&](Dataset& ds) {
            ds.fieldByName("Description").setString("trimmed");  // changes made before the refusal stay
            if (refuse) c.raise();
        };
        table.append();
        table.fieldByName("Seq").setInteger(9);
        EXPECT_ANY_THROW(table.post());
        // After the refused post the dataset stays in Insert with all its values, including the
        // one beforePost set, and nothing reached the file.
        EXPECT_EQ(table.state(), Dataset::State::Insert);
        EXPECT_EQ(table.fieldByName("Seq").asInteger(), 9);
        EXPECT_EQ(table.fieldByName("Description").asString(), "trimmed");
        EXPECT_EQ(readBack("SELECT count(*) FROM query WHERE Seq = 9"), std::vector<std::string>{"0"});

        refuse = false;
        table.post();
        EXPECT_EQ(table.state(), Dataset::State::Browse);
        EXPECT_EQ(readBack("SELECT Description FROM query WHERE Seq = 9"), std::vector<std::string>{"trimmed"});
        // The row written by the accepted post is deleted and the table refreshed, so the next
        // case starts from the three setup rows.
        exec("DELETE FROM query WHERE Seq = 9");
        table.refresh();
    }
}

TEST_F(DatasetTest, MovingSavesAModifiedRecordAndDropsAnUnmodifiedOne) {
    int posts = 0;
    table.beforePost = [&](Dataset&) { ++posts; };
    // Every move starts from row 2 with a pending change; the setRecNo move picks a row other than
    // the current one, so from row 2 it goes to row 1.
    const std::vector<std::pair<const char*, std::function<void()>>> moves = {
        {"next", [&] { table.next(); }},
        {"prior", [&] { table.prior(); }},
        {"first", [&] { table.first(); }},
        {"last", [&] { table.last(); }},
        {"setRecNo", [&] { table.setRecNo(table.recNo() == 1 ? 2 : 1); }},
    };
    int n = 0;
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        table.setRecNo(2);
        // The edited row's Seq is kept before the move so its stored text can be found on disk
        // after the cursor has left it.
        std::int64_t seq = table.fieldByName("Seq").asInteger();
        table.edit();
        // n counts the moves, and each gets its own text, so a value left by an earlier move
        // cannot satisfy this one's check.
        std::string text = std::string("moved ") + std::to_string(++n);
        table.fieldByName("Description").setString(text);
        move();
        EXPECT_EQ(table.state(), Dataset::State::Browse);
        // Exactly one beforePost call per move shows that each move posted the pending record
        // before leaving it.
        EXPECT_EQ(posts, n);
        EXPECT_EQ(readBack("SELECT Description FROM query WHERE Seq = " + std::to_string(seq)),
                  std::vector<std::string>{text});
    }

    // Unmodified: cancelled, no post.
    table.setRecNo(1);
    // Editing without setting a value leaves the record unmodified, so next cancels it: posts
    // stays at 5 and the cursor still moves to row 2.
    table.edit();
    table.next();
    EXPECT_EQ(table.state(), Dataset::State::Browse);
    EXPECT_EQ(posts, n);
    EXPECT_EQ(table.recNo(), 2);
}

TEST_F(DatasetTest, ARefusedSaveStopsTheMove) {
    table.beforePost = [](Dataset&) { throw SilentAbort(); };
    table.setRecNo(1);
    table.edit();
    table.fieldByName("Description").setString("changed");
    // The SilentAbort from beforePost comes out of next, and the cursor does not move.
    EXPECT_THROW(table.next(), SilentAbort);
    EXPECT_EQ(table.recNo(), 1);
    // The record stays in Edit with the change still held in the buffer.
    EXPECT_EQ(table.state(), Dataset::State::Edit);
    EXPECT_EQ(table.fieldByName("Description").asString(), "changed");
    EXPECT_THROW(table.insert(), SilentAbort);  // inserting leaves the record the same way
    EXPECT_EQ(table.state(), Dataset::State::Edit);
    // cancel restores row 1's stored description; the file never received "changed".
    table.cancel();
    EXPECT_EQ(table.fieldByName("Description").asString(), "first");
    EXPECT_EQ(readBack("SELECT Description FROM query WHERE Seq = 1"), std::vector<std::string>{"first"});
}

TEST_F(DatasetTest, EditOnAnEmptyTableInserts) {
    exec("DELETE FROM query");
    table.refresh();
    bool inserted = false;
    table.afterInsert = [&](Dataset&) { inserted = true; };
    // With no row to edit, edit switches to inserting, so afterInsert runs and the state becomes
    // Insert.
    table.edit();
    EXPECT_TRUE(inserted);
    EXPECT_EQ(table.state(), Dataset::State::Insert);
}

TEST_F(DatasetTest, RefreshReadsNewRowsAndKeepsFieldHandles) {
    Field& seq = table.fieldByName("Seq");
    table.setRecNo(2);
    exec("INSERT INTO query VALUES (4, 'fourth', NULL)");
    // refresh reads the row inserted through the connection while recNo stays at 2 and every Field
    // keeps its address.
    table.refresh();
    EXPECT_EQ(table.recordCount(), 4);
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_EQ(&seq, &table.fieldByName("Seq"));
    // The handle taken before refresh shows the new row's Seq 4.
    table.last();
    EXPECT_EQ(seq.asInteger(), 4);
}

TEST_F(DatasetTest, ListenersHearMovesAndEdits) {
    std::vector<Dataset::Event> events;
    // addListener returns the id that removeListener takes; the listener ignores its third
    // argument.
    int id = table.addListener([&](Dataset&, Dataset::Event e, int) { events.push_back(e); });
    table.next();
    table.edit();
    table.fieldByName("Description").setString("x");
    table.post();
    table.removeListener(id);
    table.next();
    using E = Dataset::Event;
    // next gives Scrolled, edit StateChanged, setString FieldChanged, and post alone gives
    // StateChanged, RowsChanged and Scrolled; the next after removeListener adds nothing.
    EXPECT_EQ(events, (std::vector<E>{E::Scrolled, E::StateChanged, E::FieldChanged, E::StateChanged, E::RowsChanged,
                                      E::Scrolled}));
}

TEST_F(DatasetTest, DeleteMakesTheNextRowCurrent) {
    table.setRecNo(2);
    // Removing row 2 of three makes the former row 3 current, without eof.
    table.remove();
    EXPECT_EQ(table.fieldByName("Seq").asInteger(), 3);
    EXPECT_FALSE(table.eof());
    table.remove();  // the last row: the new last row is current, at the end
    EXPECT_EQ(table.fieldByName("Seq").asInteger(), 1);
    EXPECT_TRUE(table.eof());
    // Both removals reached the file, leaving only Seq 1.
    EXPECT_EQ(readBack("SELECT Seq FROM query"), std::vector<std::string>{"1"});
}

TEST_F(DatasetTest, TypedFieldsRefuseTextThatDoesNotFit) {
    table.edit();
    auto& seq = table.fieldByName("Seq");
    try {
        // Seq is an INTEGER column, so text that is no number throws, and the message quotes the
        // text.
        seq.setString("abc");
        FAIL() << "no error";
    } catch (const DatasetError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
    // Surrounding blanks are dropped before the text is read as an integer.
    seq.setString(" 42 ");
    EXPECT_EQ(seq.asInteger(), 42);
    seq.setString("");  // empty text clears a number
    EXPECT_TRUE(seq.isNull());
}

TEST(ValueText, SimpleTextForms) {
    struct Case {
        Value value;
        FieldType type;
        const char* text;
    };
    // NULL and an empty string both render as "". Floats print with fewer digits than full
    // precision, so 0.1 + 0.2 shows as "0.3". One DateTime renders per field type: Date drops the
    // time, Time drops the date, and DateTime adds milliseconds only when nonzero, as three digits
    // (45 gives ".045").
    const Case cases[] = {
        {Value(), FieldType::String, ""},
        {Value(std::string()), FieldType::String, ""},
        {Value(std::int64_t{-12}), FieldType::Integer, "-12"},
        {Value(0.0), FieldType::Float, "0"},
        {Value(2.5), FieldType::Float, "2.5"},
        {Value(0.1 + 0.2), FieldType::Float, "0.3"},
        {Value(DateTime{2024, 3, 5, 7, 8, 9, 0}), FieldType::Date, "2024-03-05"},
        {Value(DateTime{2024, 3, 5, 7, 8, 9, 0}), FieldType::Time, "07:08:09"},
        {Value(DateTime{2024, 3, 5, 7, 8, 9, 0}), FieldType::DateTime, "2024-03-05 07:08:09"},
        {Value(DateTime{2024, 3, 5, 7, 8, 9, 45}), FieldType::DateTime, "2024-03-05 07:08:09.045"},
    };
    for (const auto& c : cases) EXPECT_EQ(valueText(c.value, c.type), c.text) << c.text;
}

TEST(ValueText, DateAndTimeTextIsParsed) {
    struct Case {
        const char* text;
        bool ok;
        DateTime dt;
    };
    // A date alone gives a zero time; date and time may be split by a blank or T; ".5" is half a
    // second, 500 ms; seconds may be left out; a time alone leaves year, month and day zero. Month
    // 13, hour 25, a word and empty text all fail.
    const Case cases[] = {
        {"2024-03-05", true, {2024, 3, 5, 0, 0, 0, 0}},
        {"2024-03-05 07:08:09", true, {2024, 3, 5, 7, 8, 9, 0}},
        {"2024-03-05T07:08:09.5", true, {2024, 3, 5, 7, 8, 9, 500}},
        {"2024-03-05 07:08", true, {2024, 3, 5, 7, 8, 0, 0}},
        {"07:08:09", true, {0, 0, 0, 7, 8, 9, 0}},
        {"2024-13-05", false, {}},
        {"2024-03-05 25:00", false, {}},
        {"yesterday", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        DateTime dt;
        EXPECT_EQ(parseDateTime(c.text, dt), c.ok) << c.text;
        // dt is compared only on success; its contents after a failed parse are not checked.
        if (c.ok) {
            EXPECT_EQ(dt, c.dt) << c.text;
        }
    }
}

}  // namespace
}  // namespace norva::test
