#pragma once
// The dataset framework: a cursor over rows of named, typed fields, with
// browse/edit/insert states, the before-post and after-insert hooks and the
// "a changed record is saved before the cursor moves" rule. SQLite tables and
// queries and the MySQL query derive from Dataset and supply the row access.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/text/Regional.h"

namespace norva {

// Field types, numbered as the stored data and the defaults rules know them.
enum class FieldType : int {
    Unknown = 0,
    String = 1,
    Smallint = 2,
    Integer = 3,
    Word = 4,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    BCD = 8,
    Date = 9,
    Time = 10,
    DateTime = 11,
    Bytes = 12,
    VarBytes = 13,
    AutoInc = 14,
    Blob = 15,
    Memo = 16,
    WideString = 24,
    Largeint = 25,
    FMTBcd = 37,
    WideMemo = 39,
};

// A calendar date and time of day, as a field holds it.
struct DateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;

    bool operator==(const DateTime&) const = default;
    operator text::DateTimeParts() const { return {year, month, day, hour, minute, second, millisecond}; }
    static DateTime from(const text::DateTimeParts& p) {
        return {p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond};
    }
};

// One field value. monostate is NULL, which is distinct from empty text.
// std::string holds text (UTF-8) and also the bytes of binary fields.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, DateTime>;
inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// Failures of datasets and of the database engines beneath them.
class DatasetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The simple text forms used for field values: integers as digits, floats with
// up to 15 significant digits and "." as separator, dates as "YYYY-MM-DD",
// times as "HH:MM:SS", date-times as both joined by a blank (".mmm" added when
// the milliseconds are not 0). NULL gives "".
std::string valueText(const Value& value, FieldType type);
// Parses "YYYY-MM-DD", "HH:MM[:SS[.mmm]]" or both joined by a blank or "T";
// false when the text is none of these.
bool parseDateTime(std::string_view text, DateTime& out);
std::string formatDate(const DateTime& dt);      // YYYY-MM-DD
std::string formatTime(const DateTime& dt);      // HH:MM:SS[.mmm]
std::string formatDateTime(const DateTime& dt);  // YYYY-MM-DD HH:MM:SS[.mmm]
// Case-insensitive comparison of UTF-8 names, every letter folded, as field names are matched.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

class Dataset;

// What a field is: filled in by the dataset when it opens.
struct FieldDef {
    std::string name;
    FieldType type = FieldType::Unknown;
    std::string declaredType;  // the column's declared type as written (SQLite), or the server's type name
    int size = 0;              // declared length, 0 when none
};

// A handle on one column of the dataset's current record. Valid while the
// dataset stays open with the same columns.
class Field {
public:
    Field(Dataset& owner, int index, FieldDef def);

    const std::string& name() const { return def_.name; }
    FieldType dataType() const { return def_.type; }
    const std::string& declaredType() const { return def_.declaredType; }
    int size() const { return def_.size; }
    int index() const { return index_; }
    Dataset& dataset() const { return *owner_; }

    // Reading: of the record being edited or inserted, else of the current row;
    // a dataset without rows reads as NULL everywhere.
    bool isNull() const;
    Value value() const;
    std::string asString() const;    // NULL gives ""
    std::int64_t asInteger() const;  // NULL gives 0; text that is no whole number raises
    double asFloat() const;          // NULL gives 0; text that is no number raises
    DateTime asDateTime() const;     // NULL gives the zero value; unreadable text raises

    // Writing: only in Edit or Insert state, else raises. Marks the record modified.
    void setValue(Value v);
    void setString(std::string s) { setValue(Value(std::move(s))); }
    void setInteger(std::int64_t i) { setValue(Value(i)); }
    void setFloat(double d) { setValue(Value(d)); }
    void setDateTime(const DateTime& dt) { setValue(Value(dt)); }
    void setNull() { setValue(Value()); }

private:
    Dataset* owner_;
    int index_;
    FieldDef def_;
};

class Dataset {
public:
    enum class State { Inactive, Browse, Edit, Insert };

    // What listeners (grid models, control binders) are told.
    enum class Event {
        Opened,  // fields and rows are new
        Closed,
        Scrolled,      // the current record changed
        StateChanged,  // Browse/Edit/Insert changed
        FieldChanged,  // a value of the record being edited changed (field index given)
        RowsChanged,   // rows were posted, deleted or read again
    };
    using Listener = std::function<void(Dataset&, Event, int field)>;

    explicit Dataset(std::string name = {});
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    // Component name: the prefix of the dataset's own error messages.
    std::string name;

    // Hooks. An exception thrown by beforePost (SilentAbort included) stops the
    // post and leaves the record in its Edit/Insert state with its values.
    std::function<void(Dataset&)> afterInsert;
    std::function<void(Dataset&)> beforePost;

    // Opening and closing. Closing drops an unsaved edit.
    void open();
    void close();
    bool active() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    // Reads the rows again, keeping the record number where possible; an
    // edit in progress is saved first (or dropped when unmodified).
    void refresh();

    // Cursor. Moving while in Edit/Insert posts first when the record was
    // modified (a failed post stops the move) and cancels otherwise.
    void first();
    void next();   // past the last row: eof() true, the last row stays current
    void prior();  // before the first row: bof() true, the first row stays current
    void last();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    int recNo() const;  // 1-based; 0 when there is no current row
    void setRecNo(int recNo);
    int recordCount() const;
    bool isEmpty() const;

    // Fields.
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field& field(int index);
    const Field& field(int index) const;
    // ASCII case ignored; raises "<name>: Field 'X' not found".
    Field& fieldByName(std::string_view fieldName);
    const Field& fieldByName(std::string_view fieldName) const;
    Field* findField(std::string_view fieldName);
    const Field* findField(std::string_view fieldName) const;
    std::vector<std::string> fieldNames() const;

    // Values of any row without moving the cursor (for grids): 0-based row;
    // the current row shows its edit in progress.
    Value valueAt(int row, int field) const;
    std::string textAt(int row, int field) const;

    // Editing.
    virtual bool canModify() const { return false; }
    void insert();  // a new record before the current row
    void append();  // a new record after the last row
    void edit();    // on a dataset without rows this inserts instead
    void post();
    void cancel();
    void remove();  // deletes the current row (in Insert state: cancels)
    bool modified() const { return modified_; }
    bool fieldModified(int field) const;

    // Listeners; the id removes one again.
    int addListener(Listener listener);
    void removeListener(int id);

protected:
    // --- implemented by each kind of dataset ---
    // Runs the statement, defines the fields (addField) and makes the rows available.
    virtual void doOpen() = 0;
    virtual void doClose() = 0;
    // Reads the rows again, defining the fields anew (refresh() keeps the old
    // Field handles when the columns stayed the same); default: close and open again.
    virtual void doRefresh();
    virtual int rowCount() const = 0;
    virtual Value rowValue(int row, int field) const = 0;
    virtual bool rowIsNull(int row, int field) const { return isNull(rowValue(row, field)); }
    // Text form of a stored value; default valueText() of rowValue().
    virtual std::string rowText(int row, int field) const;
    // Text form of a value being edited; default valueText().
    virtual std::string editText(const Value& value, int field) const;

    // Writes the record being posted. inserting: a new row to be placed at
    // `row` (0..rowCount()); otherwise the row `row` changed. `changed` tells
    // which fields were set. Must raise on failure and leave the rows as they
    // were; on success returns the row index at which the record now stands.
    virtual int writeRecord(bool inserting, int row, const std::vector<Value>& values,
                            const std::vector<bool>& changed);
    // Deletes row `row`; raises on failure.
    virtual void deleteRecord(int row);

    // For doOpen.
    void addField(FieldDef def);
    void clearFields();
    // Raises a DatasetError with "<name>: " in front of the text (no prefix when the name is empty).
    [[noreturn]] void fail(const std::string& message) const;
    void notify(Event event, int field = -1);

private:
    friend class Field;
    void checkActive() const;
    void checkBrowseMode();  // posts a modified record, cancels an unmodified one
    void startInsert(int position);
    void moveTo(int row, bool eof, bool bof);
    Value currentValue(int field) const;
    std::string currentText(int field) const;
    void setFieldValue(int field, Value v);
    void setState(State s);

    std::vector<std::unique_ptr<Field>> fields_;
    State state_ = State::Inactive;
    int current_ = -1;  // 0-based current row, -1 when none
    bool eof_ = true, bof_ = true;
    int insertPos_ = 0;
    std::vector<Value> buffer_;  // the record being edited or inserted
    std::vector<bool> changed_;
    bool modified_ = false;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListenerId_ = 1;
};

const char* stateName(Dataset::State state);

}  // namespace norva
