/*
 * Implements a record cursor with typed fields, an edit buffer and change notifications. Rows are
 * reached through doOpen, doClose, doRefresh, rowCount and rowValue, and changes through
 * writeRecord and deleteRecord, whose defaults here refuse to modify. Dataset tracks the state
 * (Inactive, Browse, Edit, Insert), the current row, the eof and bof flags and, while editing, a
 * buffer of values with per-field changed flags. A value written through a Field is converted to
 * the field's type on the way in, and reads come from the buffer while editing and from the rows
 * otherwise. Listeners hear of opening, closing, scrolling, state, field and row changes.
 */
#include "platform/dataset/Dataset.h"
#include "platform/text/CaseFold.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace norva {

namespace {

// Only spaces and tabs count as blanks, so any other whitespace, such as a newline, makes a number
// invalid.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool parseInt64(std::string_view text, std::int64_t& out) {
    std::string_view s = trimBlanks(text);
    // from_chars rejects a leading '+', so it is dropped first; " +42 " parses as 42.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be consumed, so "12abc" fails, and a value out of range sets ec and
    // fails too.
    return ec == std::errc() && ptr == s.data() + s.size();
}

bool parseDouble(std::string_view text, double& out) {
    std::string_view s = trimBlanks(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    // from_chars ignores the locale, so the decimal separator is always '.'.
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size();
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

bool isIntegerType(FieldType t) {
    return t == FieldType::Smallint || t == FieldType::Integer || t == FieldType::Word || t == FieldType::AutoInc ||
           t == FieldType::Largeint;
}

bool isFloatType(FieldType t) {
    return t == FieldType::Float || t == FieldType::Currency || t == FieldType::BCD || t == FieldType::FMTBcd;
}

bool isDateType(FieldType t) { return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime; }

// Reads up to `width` digits (at least one); advances `pos`.
bool readNumber(std::string_view s, std::size_t& pos, int minDigits, int maxDigits, int& out) {
    int digits = 0;
    out = 0;
    // Stops at maxDigits even when more digits follow: "20240" read with 4,4 gives 2024 and leaves
    // pos on the 0, which then fails the caller's separator check.
    while (pos < s.size() && digits < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        out = out * 10 + (s[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits >= minDigits;
}

bool parseTimePart(std::string_view s, std::size_t& pos, DateTime& dt) {
    // Hours take one or two digits, minutes and seconds exactly two; seconds and the fraction are
    // optional, so "7:05" means 07:05:00.
    if (!readNumber(s, pos, 1, 2, dt.hour) || pos >= s.size() || s[pos] != ':') return false;
    ++pos;
    if (!readNumber(s, pos, 2, 2, dt.minute)) return false;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!readNumber(s, pos, 2, 2, dt.second)) return false;
        if (pos < s.size() && s[pos] == '.') {
            ++pos;
            int digits = 0, ms = 0;
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                // Only the first three fraction digits count, and shorter fractions are scaled up:
                // ".5" gives 500 ms and ".1234" gives 123.
                if (digits < 3) ms = ms * 10 + (s[pos] - '0');
                ++digits;
                ++pos;
            }
            if (digits == 0) return false;
            for (int d = digits; d < 3; ++d) ms *= 10;
            dt.millisecond = ms;
        }
    }
    return dt.hour <= 23 && dt.minute <= 59 && dt.second <= 59;
}

// A value assigned to a field becomes what the field's type holds; text that
// does not fit the type is refused, as a typed field would refuse it.
Value convertForType(Value v, FieldType type) {
    if (auto* dt = std::get_if<DateTime>(&v)) {
        // A date field keeps the date, a time field the time of day.
        if (type == FieldType::Date) return Value(DateTime{dt->year, dt->month, dt->day, 0, 0, 0, 0});
        if (type == FieldType::Time) return Value(DateTime{0, 0, 0, dt->hour, dt->minute, dt->second, dt->millisecond});
        return v;
    }
    auto* text = std::get_if<std::string>(&v);
    if (!text) return v;
    // Blank text becomes NULL for numeric, boolean and date fields rather than an error.
    if (isIntegerType(type)) {
        if (trimBlanks(*text).empty()) return Value();
        std::int64_t i = 0;
        if (!parseInt64(*text, i)) throw DatasetError(quoted(*text) + " is not a valid integer value");
        return Value(i);
    }
    if (type == FieldType::Boolean) {
        std::string_view t = trimBlanks(*text);
        if (t.empty()) return Value();
        // Boolean text is true or false in any letter case, or else an integer, where any non-zero
        // value is stored as 1; " 2 " becomes 1.
        if (sameNameIgnoringCase(t, "true")) return Value(std::int64_t{1});
        if (sameNameIgnoringCase(t, "false")) return Value(std::int64_t{0});
        std::int64_t i = 0;
        if (!parseInt64(t, i)) throw DatasetError(quoted(*text) + " is not a valid boolean value");
        return Value(std::int64_t{i != 0});
    }
    if (isFloatType(type)) {
        if (trimBlanks(*text).empty()) return Value();
        double d = 0;
        if (!parseDouble(*text, d)) throw DatasetError(quoted(*text) + " is not a valid floating point value");
        return Value(d);
    }
    if (isDateType(type)) {
        if (trimBlanks(*text).empty()) return Value();
        DateTime dt;
        if (!parseDateTime(trimBlanks(*text), dt)) {
            const char* what = type == FieldType::Date   ? " is not a valid date"
                               : type == FieldType::Time ? " is not a valid time"
                                                         : " is not a valid date and time";
            throw DatasetError(quoted(*text) + what);
        }
        // The parsed value goes back through the DateTime branch, so a Date field drops the time
        // and a Time field drops the date.
        return convertForType(Value(dt), type);
    }
    // String and other field types keep text as it is, and non-text values other than DateTime are
    // never converted.
    return v;
}

}  // namespace

// ---- value helpers ----

std::string formatDate(const DateTime& dt) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dt.year, dt.month, dt.day);
    return buf;
}

std::string formatTime(const DateTime& dt) {
    char buf[32];
    // Milliseconds appear only when non-zero, as in 08:30:00 versus 08:30:00.250.
    if (dt.millisecond != 0)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", dt.hour, dt.minute, dt.second, dt.millisecond);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", dt.hour, dt.minute, dt.second);
    return buf;
}

std::string formatDateTime(const DateTime& dt) { return formatDate(dt) + " " + formatTime(dt); }

bool parseDateTime(std::string_view s, DateTime& out) {
    DateTime dt;
    std::size_t pos = 0;
    // A time of day alone: "HH:MM..." has its colon within the first three characters.
    std::size_t colon = s.find(':');
    // A lone time such as "9:15" has its colon at index 1, while a date with a time has its first
    // colon after the date part.
    if (colon != std::string_view::npos && colon <= 2) {
        if (!parseTimePart(s, pos, dt) || pos != s.size()) return false;
        out = dt;
        return true;
    }
    // The year takes exactly four digits and the month and day one or two, all separated by '-'.
    // After the date, only a space or 'T' may start a time part.
    if (!readNumber(s, pos, 4, 4, dt.year) || pos >= s.size() || s[pos] != '-') return false;
    ++pos;
    if (!readNumber(s, pos, 1, 2, dt.month) || pos >= s.size() || s[pos] != '-') return false;
    ++pos;
    if (!readNumber(s, pos, 1, 2, dt.day)) return false;
    if (dt.month > 12 || dt.day > 31) return false;
    if (pos < s.size()) {
        if (s[pos] != ' ' && s[pos] != 'T') return false;
        ++pos;
        if (!parseTimePart(s, pos, dt) || pos != s.size()) return false;
    }
    out = dt;
    return true;
}

std::string valueText(const Value& value, FieldType type) {
    // The cases follow the variant's alternative order: null, integer, double, text, then
    // DateTime.
    switch (value.index()) {
    case 0:
        return {};
    case 1:
        return std::to_string(std::get<std::int64_t>(value));
    case 2: {
        char buf[64];
        // Doubles are written with up to 15 significant digits in general form, so 0.1 prints as
        // 0.1 rather than its full binary expansion.
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, std::get<double>(value), std::chars_format::general, 15);
        return ec == std::errc() ? std::string(buf, ptr) : std::string();
    }
    case 3:
        return std::get<std::string>(value);
    default: {
        const DateTime& dt = std::get<DateTime>(value);
        if (type == FieldType::Date) return formatDate(dt);
        if (type == FieldType::Time) return formatTime(dt);
        return formatDateTime(dt);
    }
    }
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) { return text::sameTextIgnoringCase(a, b); }

const char* stateName(Dataset::State state) {
    switch (state) {
    case Dataset::State::Inactive:
        return "Inactive";
    case Dataset::State::Browse:
        return "Browse";
    case Dataset::State::Edit:
        return "Edit";
    case Dataset::State::Insert:
        return "Insert";
    }
    return "?";
}

// ---- Field ----

Field::Field(Dataset& owner, int index, FieldDef def) : owner_(&owner), index_(index), def_(std::move(def)) {}

// Each Field reads through its owner, so it shows the buffer while editing and the current row
// otherwise.
bool Field::isNull() const { return norva::isNull(owner_->currentValue(index_)); }

Value Field::value() const { return owner_->currentValue(index_); }

std::string Field::asString() const { return owner_->currentText(index_); }

std::int64_t Field::asInteger() const {
    Value v = value();
    switch (v.index()) {
    case 0:
        return 0;
    case 1:
        return std::get<std::int64_t>(v);
    case 2:
        // Doubles are rounded half away from zero, so 2.5 gives 3 and -2.5 gives -3.
        return std::llround(std::get<double>(v));
    case 3: {
        std::int64_t i = 0;
        const std::string& s = std::get<std::string>(v);
        if (!parseInt64(s, i)) throw DatasetError(quoted(s) + " is not a valid integer value");
        return i;
    }
    default:
        // A DateTime value cannot be read as an integer; its text appears in the message.
        throw DatasetError(quoted(valueText(v, def_.type)) + " is not a valid integer value");
    }
}

double Field::asFloat() const {
    Value v = value();
    switch (v.index()) {
    case 0:
        return 0;
    case 1:
        return static_cast<double>(std::get<std::int64_t>(v));
    case 2:
        return std::get<double>(v);
    case 3: {
        double d = 0;
        const std::string& s = std::get<std::string>(v);
        if (!parseDouble(s, d)) throw DatasetError(quoted(s) + " is not a valid floating point value");
        return d;
    }
    default:
        throw DatasetError(quoted(valueText(v, def_.type)) + " is not a valid floating point value");
    }
}

DateTime Field::asDateTime() const {
    Value v = value();
    // NULL gives a default-constructed DateTime; other values are turned to text and parsed after
    // trimming blanks.
    if (norva::isNull(v)) return {};
    if (auto* dt = std::get_if<DateTime>(&v)) return *dt;
    std::string s = valueText(v, def_.type);
    DateTime dt;
    if (!parseDateTime(trimBlanks(s), dt)) throw DatasetError(quoted(s) + " is not a valid date and time");
    return dt;
}

void Field::setValue(Value v) { owner_->setFieldValue(index_, std::move(v)); }

// ---- Dataset ----

Dataset::Dataset(std::string componentName) : name(std::move(componentName)) {}

Dataset::~Dataset() = default;

void Dataset::fail(const std::string& message) const {
    // Messages are prefixed with the component name when it has one, as in "orders: Field index
    // out of range".
    throw DatasetError(name.empty() ? message : name + ": " + message);
}

void Dataset::checkActive() const {
    if (state_ == State::Inactive) fail("Cannot perform this operation on a closed dataset");
}

void Dataset::notify(Event event, int field) {
    if (listeners_.empty()) return;
    auto copy = listeners_;  // a listener may add or remove listeners
    for (auto& entry : copy) entry.second(*this, event, field);
}

int Dataset::addListener(Listener listener) {
    listeners_.emplace_back(nextListenerId_, std::move(listener));
    // Ids count up from nextListenerId_ and are never reused, so removing by id cannot hit a
    // listener added later.
    return nextListenerId_++;
}

void Dataset::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Dataset::setState(State s) {
    // StateChanged fires only on an actual change of state.
    if (state_ == s) return;
    state_ = s;
    notify(Event::StateChanged);
}

void Dataset::addField(FieldDef def) {
    int index = static_cast<int>(fields_.size());
    fields_.push_back(std::make_unique<Field>(*this, index, std::move(def)));
}

void Dataset::clearFields() { fields_.clear(); }

// The default refresh closes and reopens the source; fields_ is empty during it, so doOpen builds
// the field list afresh.
void Dataset::doRefresh() {
    doClose();
    doOpen();
}

std::string Dataset::rowText(int row, int field) const {
    return valueText(rowValue(row, field), fields_[field]->dataType());
}

std::string Dataset::editText(const Value& value, int field) const {
    return valueText(value, fields_[field]->dataType());
}

int Dataset::writeRecord(bool, int, const std::vector<Value>&, const std::vector<bool>&) {
    fail("Cannot modify a read-only dataset");
}

void Dataset::deleteRecord(int) { fail("Cannot modify a read-only dataset"); }

void Dataset::open() {
    if (active()) return;
    // doOpen rebuilds the fields on every open.
    clearFields();
    try {
        doOpen();
    } catch (...) {
        try {
            doClose();
        } catch (...) {
        }
        clearFields();
        throw;
    }
    state_ = State::Browse;
    buffer_.clear();
    changed_.clear();
    modified_ = false;
    int n = rowCount();
    // After opening, the first row is current and bof is set; with no rows the current row is -1
    // and eof is set as well.
    current_ = n > 0 ? 0 : -1;
    bof_ = true;
    eof_ = n == 0;
    notify(Event::Opened);
}

void Dataset::close() {
    if (!active()) return;
    buffer_.clear();
    changed_.clear();
    modified_ = false;
    // The buffer is cleared before doClose, so an open edit is dropped rather than posted.
    doClose();
    clearFields();
    state_ = State::Inactive;
    current_ = -1;
    eof_ = bof_ = true;
    notify(Event::Closed);
}

void Dataset::refresh() {
    checkActive();
    // Pending edits are posted or cancelled before the rows are reread.
    checkBrowseMode();
    // The old Field objects are held aside: they are restored if the reread fails, and they
    // replace the new ones when the columns match by name and type.
    auto old = std::move(fields_);
    fields_.clear();
    try {
        doRefresh();
    } catch (...) {
        fields_ = std::move(old);
        throw;
    }
    bool sameColumns = old.size() == fields_.size();
    for (std::size_t i = 0; sameColumns && i < old.size(); ++i)
        sameColumns = old[i]->name() == fields_[i]->name() && old[i]->dataType() == fields_[i]->dataType();
    if (sameColumns) fields_ = std::move(old);  // handles held elsewhere stay valid
    int n = rowCount();
    // The current row is kept where possible and clamped when rows were lost; row 9 of a result
    // now 5 rows long becomes row 4.
    current_ = n == 0 ? -1 : std::clamp(current_, 0, n - 1);
    eof_ = bof_ = n == 0;
    notify(sameColumns ? Event::RowsChanged : Event::Opened);
    notify(Event::Scrolled);
}

void Dataset::checkBrowseMode() {
    if (state_ != State::Edit && state_ != State::Insert) return;
    // Moving away ends editing: a changed buffer is posted and an untouched one cancelled.
    if (modified_)
        post();
    else
        cancel();
}

void Dataset::moveTo(int row, bool eof, bool bof) {
    current_ = row;
    eof_ = eof;
    bof_ = bof;
    notify(Event::Scrolled);
}

void Dataset::first() {
    checkActive();
    checkBrowseMode();
    int n = rowCount();
    moveTo(n > 0 ? 0 : -1, n == 0, true);
}

void Dataset::last() {
    checkActive();
    checkBrowseMode();
    int n = rowCount();
    // last moves to the final row and sets eof too; with no rows the current row becomes -1 and
    // both flags are set.
    moveTo(n - 1, true, n == 0);
}

void Dataset::next() {
    checkActive();
    checkBrowseMode();
    int n = rowCount();
    // Moving past the end keeps the last row current and only sets eof: next on row 4 of 5 rows
    // stays on row 4 with eof true.
    if (current_ + 1 < n)
        moveTo(current_ + 1, false, false);
    else
        moveTo(n > 0 ? n - 1 : -1, true, n == 0);
}

void Dataset::prior() {
    checkActive();
    checkBrowseMode();
    int n = rowCount();
    if (current_ > 0)
        moveTo(current_ - 1, false, false);
    else
        moveTo(n > 0 ? 0 : -1, n == 0, true);
}

int Dataset::recNo() const {
    // recNo is 1-based; during an insert it reports the position the new row will take.
    if (state_ == State::Insert) return insertPos_ + 1;
    return current_ + 1;
}

void Dataset::setRecNo(int recNo) {
    checkActive();
    int n = rowCount();
    if (n == 0) return;
    // Out-of-range numbers are clamped: 0 goes to the first row, and 99 on 5 rows goes to the
    // fifth.
    int row = std::clamp(recNo, 1, n) - 1;
    // Asking for the current row does nothing, except during an insert, where the new record is
    // first posted or cancelled.
    if (row == current_ && state_ != State::Insert) return;
    checkBrowseMode();
    moveTo(row, false, false);
}

int Dataset::recordCount() const { return active() ? rowCount() : 0; }

// A closed dataset counts as empty, while an insert under way on zero rows does not.
bool Dataset::isEmpty() const { return !active() || (rowCount() == 0 && state_ != State::Insert); }

Field& Dataset::field(int index) {
    if (index < 0 || index >= fieldCount()) fail("Field index out of range");
    return *fields_[index];
}

const Field& Dataset::field(int index) const {
    if (index < 0 || index >= fieldCount()) fail("Field index out of range");
    return *fields_[index];
}

Field* Dataset::findField(std::string_view fieldName) {
    // Names match regardless of case, and the first match wins.
    for (auto& f : fields_)
        if (sameNameIgnoringCase(f->name(), fieldName)) return f.get();
    return nullptr;
}

const Field* Dataset::findField(std::string_view fieldName) const {
    return const_cast<Dataset*>(this)->findField(fieldName);
}

Field& Dataset::fieldByName(std::string_view fieldName) {
    Field* f = findField(fieldName);
    if (!f) fail("Field '" + std::string(fieldName) + "' not found");
    return *f;
}

const Field& Dataset::fieldByName(std::string_view fieldName) const {
    return const_cast<Dataset*>(this)->fieldByName(fieldName);
}

std::vector<std::string> Dataset::fieldNames() const {
    std::vector<std::string> names;
    for (auto& f : fields_) names.push_back(f->name());
    return names;
}

Value Dataset::currentValue(int field) const {
    // While editing, the buffer answers for the current record; without a current row the value is
    // NULL.
    if (state_ == State::Edit || state_ == State::Insert) return buffer_[field];
    if (current_ < 0) return Value();
    return rowValue(current_, field);
}

std::string Dataset::currentText(int field) const {
    if (state_ == State::Edit || state_ == State::Insert) return editText(buffer_[field], field);
    if (current_ < 0) return {};
    return rowText(current_, field);
}

Value Dataset::valueAt(int row, int field) const {
    checkActive();
    if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount()) fail("Row or field out of range");
    // Only Edit overlays the buffer on a row; an Insert buffer belongs to no row index, because
    // the new row does not exist yet.
    if (state_ == State::Edit && row == current_) return buffer_[field];
    return rowValue(row, field);
}

std::string Dataset::textAt(int row, int field) const {
    checkActive();
    if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount()) fail("Row or field out of range");
    if (state_ == State::Edit && row == current_) return editText(buffer_[field], field);
    return rowText(row, field);
}

bool Dataset::fieldModified(int field) const {
    return field >= 0 && static_cast<std::size_t>(field) < changed_.size() && changed_[field];
}

void Dataset::setFieldValue(int field, Value v) {
    if (state_ != State::Edit && state_ != State::Insert) fail("Dataset not in edit or insert mode");
    // Conversion runs before the buffer is touched, so text a typed field refuses throws and
    // leaves the buffer and flags unchanged.
    buffer_[field] = convertForType(std::move(v), fields_[field]->dataType());
    changed_[field] = true;
    modified_ = true;
    notify(Event::FieldChanged, field);
}

void Dataset::startInsert(int position) {
    insertPos_ = position;
    // A new record starts with every field NULL and unchanged; afterInsert runs last, once the
    // dataset is already in Insert state, so it can set starting values.
    buffer_.assign(fields_.size(), Value());
    changed_.assign(fields_.size(), false);
    modified_ = false;
    eof_ = bof_ = false;
    setState(State::Insert);
    notify(Event::Scrolled);
    if (afterInsert) afterInsert(*this);
}

void Dataset::insert() {
    checkActive();
    if (!canModify()) fail("Cannot modify a read-only dataset");
    checkBrowseMode();
    // insert places the new row at the current position (0 when there are no rows); append places
    // it after the last row.
    startInsert(current_ < 0 ? 0 : current_);
}

void Dataset::append() {
    checkActive();
    if (!canModify()) fail("Cannot modify a read-only dataset");
    checkBrowseMode();
    startInsert(rowCount());
}

void Dataset::edit() {
    checkActive();
    if (state_ == State::Edit || state_ == State::Insert) return;
    if (!canModify()) fail("Cannot modify a read-only dataset");
    // Editing an empty dataset starts an insert instead.
    if (rowCount() == 0) {
        insert();
        return;
    }
    buffer_.resize(fields_.size());
    // The edit buffer starts as a copy of the current row, so untouched fields post their old
    // values.
    for (int i = 0; i < fieldCount(); ++i) buffer_[i] = rowValue(current_, i);
    changed_.assign(fields_.size(), false);
    modified_ = false;
    setState(State::Edit);
}

void Dataset::post() {
    checkActive();
    if (state_ != State::Edit && state_ != State::Insert) return;
    if (beforePost) beforePost(*this);
    // beforePost may have cancelled or posted the record itself.
    if (state_ != State::Edit && state_ != State::Insert) return;
    bool inserting = state_ == State::Insert;
    // writeRecord receives the buffer with its changed flags and returns the row index the record
    // now has, which becomes current.
    int row = writeRecord(inserting, inserting ? insertPos_ : current_, buffer_, changed_);
    buffer_.clear();
    changed_.clear();
    modified_ = false;
    current_ = row;
    eof_ = bof_ = false;
    setState(State::Browse);
    notify(Event::RowsChanged);
    notify(Event::Scrolled);
}

void Dataset::cancel() {
    if (state_ != State::Edit && state_ != State::Insert) return;
    buffer_.clear();
    changed_.clear();
    modified_ = false;
    int n = rowCount();
    if (current_ >= n) current_ = n - 1;
    eof_ = bof_ = n == 0;
    setState(State::Browse);
    notify(Event::Scrolled);
}

void Dataset::remove() {
    checkActive();
    if (state_ == State::Insert) {
        // Removing during an insert just drops the unsaved record.
        cancel();
        return;
    }
    if (rowCount() == 0) fail("Cannot perform this operation on an empty dataset");
    if (!canModify()) fail("Cannot modify a read-only dataset");
    int row = current_;
    deleteRecord(row);
    buffer_.clear();
    changed_.clear();
    modified_ = false;
    int n = rowCount();
    // The row after the deleted one becomes current; deleting the last row
    // leaves the new last row current at the end of the dataset.
    current_ = std::min(row, n - 1);
    // eof is set only when the deleted row was the last one: deleting row 4 of 5 leaves row 3, the
    // new last row, current with eof set.
    eof_ = row >= n;
    bof_ = n == 0;
    setState(State::Browse);
    notify(Event::RowsChanged);
    notify(Event::Scrolled);
}

}  // namespace norva
