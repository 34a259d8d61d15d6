/*
 * Cuts a MySQL script into statements in a single pass. Splitter::run walks the text once and
 * copies each character into current_ until the delimiter is seen; finish then stores the trimmed
 * statement. Quotes and comments are copied whole, so a delimiter inside them is never seen. Each
 * word and punctuation mark also goes to a CompoundTracker, whose nesting depth keeps ";" from
 * ending a CREATE PROCEDURE, FUNCTION or TRIGGER body. A DELIMITER line is checked for only at the
 * start of a line while the current statement holds no code yet, and the delimiter it sets lasts
 * until the next such line.
 */
#include "platform/mysql/ScriptSplitter.h"

#include <cstddef>

namespace norva {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Bytes of 0x80 and above count as word characters, so a name with non-ASCII bytes stays one word.
bool isWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Only ASCII letters are folded; every other byte must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Follows BEGIN ... END nesting in the body of a stored program, so that the
// ";" between the body's own statements does not end the CREATE statement.
class CompoundTracker {
public:
    // finish calls this after every statement, so each statement's first word is counted as word 1
    // again.
    void reset() { *this = CompoundTracker(); }
    bool insideBody() const { return depth_ > 0; }

    // A keyword-like word; identifierOnly when it follows '.' or '@'.
    void word(std::string_view w, bool identifierOnly) {
        ++words_;
        if (words_ == 1) {
            create_ = equalsIgnoringCase(w, "CREATE");
            setLast(Last::Other);
            return;
        }
        if (identifierOnly) {
            setLast(Last::Other);
            return;
        }
        // The routine keyword must come within the first 8 words. In "CREATE DEFINER = `u`@`h`
        // PROCEDURE p()" the quoted names are not words, so PROCEDURE is word 3.
        if (create_ && !routine_ && depth_ == 0 && words_ <= 8 &&
            (equalsIgnoringCase(w, "PROCEDURE") || equalsIgnoringCase(w, "FUNCTION") ||
             equalsIgnoringCase(w, "TRIGGER")))
            routine_ = true;

        if (!routine_) {
            setLast(Last::Other);
            return;
        }
        // END closes one level. When the depth returns to 0 the body is done, and later words no
        // longer change the depth.
        if (equalsIgnoringCase(w, "END")) {
            if (depth_ > 0 && --depth_ == 0) done_ = true;
            setLast(Last::End);
            return;
        }
        if (done_) {
            setLast(Last::Other);
            return;
        }
        // The word after END is read as a closer, so the IF in "END IF" or the LOOP in "END LOOP"
        // does not open a level.
        const bool afterEnd = last_ == Last::End;
        const bool statementStart = last_ == Last::StatementStart;
        if (equalsIgnoringCase(w, "BEGIN")) {
            ++depth_;
            setLast(Last::StatementStart);
            return;
        }
        // CASE, LOOP and WHILE open a level anywhere in the body; a CASE expression also ends with
        // END, so the count stays balanced. IF and REPEAT open one only at a statement start, so
        // the IF() and REPEAT() functions inside expressions do not.
        if (depth_ > 0 && !afterEnd) {
            if (equalsIgnoringCase(w, "CASE") || equalsIgnoringCase(w, "LOOP") || equalsIgnoringCase(w, "WHILE")) {
                ++depth_;
            } else if (statementStart && (equalsIgnoringCase(w, "IF") || equalsIgnoringCase(w, "REPEAT"))) {
                ++depth_;
            }
        }
        // After THEN, ELSE, DO, LOOP or a leading REPEAT a new statement begins, so "THEN IF x"
        // opens a nested IF.
        if (equalsIgnoringCase(w, "THEN") || equalsIgnoringCase(w, "ELSE") || equalsIgnoringCase(w, "DO") ||
            (!afterEnd && (equalsIgnoringCase(w, "LOOP") || (equalsIgnoringCase(w, "REPEAT") && statementStart))))
            setLast(Last::StatementStart);
        else
            setLast(Last::Other);
    }

    void punctuation(char c, char next) {
        // ";" and a label's ":" start a statement, so "lbl: REPEAT" opens a level; the ":" of ":="
        // does not.
        if (c == ';' || (c == ':' && next != '='))
            setLast(Last::StatementStart);
        else
            setLast(Last::Other);
    }

private:
    enum class Last { Other, StatementStart, End };
    void setLast(Last l) { last_ = l; }

    int words_ = 0;
    bool create_ = false;
    bool routine_ = false;
    bool done_ = false;
    int depth_ = 0;
    Last last_ = Last::Other;
};

class Splitter {
public:
    explicit Splitter(std::string_view s) : s_(s) {}

    std::vector<std::string> run() {
        std::size_t i = 0;
        bool lineStart = true;
        while (i < s_.size()) {
            // delimiterCommand has already moved i past the line, so the loop restarts at the next
            // line without resetting lineStart.
            if (lineStart && !hasCode_ && delimiterCommand(i)) continue;
            lineStart = false;
            const char c = s_[i];

            // The delimiter is checked before quotes and comments. A ";" inside a routine body is
            // kept, but any other delimiter, such as "$$", ends the statement even inside a body.
            if (s_.compare(i, delimiter_.size(), delimiter_) == 0 && !(delimiter_ == ";" && tracker_.insideBody())) {
                finish();
                i += delimiter_.size();
                continue;
            }
            if (c == '\'' || c == '"' || c == '`') {
                i = quoted(i);
                continue;
            }
            // "--" is a comment only when a blank or the end of the script follows, so "5--3"
            // stays code. Comments do not set hasCode_.
            if (c == '#' ||
                (c == '-' && i + 1 < s_.size() && s_[i + 1] == '-' && (i + 2 >= s_.size() || isBlank(s_[i + 2])))) {
                const std::size_t end = s_.find('\n', i);
                const std::size_t stop = end == std::string_view::npos ? s_.size() : end;
                current_.append(s_.substr(i, stop - i));
                i = stop;
                continue;
            }
            // An unclosed block comment runs to the end of the script.
            if (c == '/' && i + 1 < s_.size() && s_[i + 1] == '*') {
                const std::size_t end = s_.find("*/", i + 2);
                const std::size_t stop = end == std::string_view::npos ? s_.size() : end + 2;
                current_.append(s_.substr(i, stop - i));
                i = stop;
                continue;
            }
            if (c == '\n') {
                lineStart = true;
                current_.push_back(c);
                ++i;
                continue;
            }
            if (isBlank(c)) {
                current_.push_back(c);
                ++i;
                continue;
            }
            hasCode_ = true;
            if (isWordChar(c)) {
                std::size_t j = i;
                // A delimiter such as "$$" may follow a word directly.
                while (j < s_.size() && isWordChar(s_[j]) && s_.compare(j, delimiter_.size(), delimiter_) != 0) ++j;
                // This makes sure the loop always moves forward by at least one character.
                if (j == i) ++j;
                // After '.' or '@' the word is a name, so "t.end" or "@begin" leaves the nesting
                // unchanged.
                const bool identifierOnly = i > 0 && (s_[i - 1] == '.' || s_[i - 1] == '@');
                tracker_.word(s_.substr(i, j - i), identifierOnly);
                current_.append(s_.substr(i, j - i));
                i = j;
                continue;
            }
            tracker_.punctuation(c, i + 1 < s_.size() ? s_[i + 1] : '\0');
            current_.push_back(c);
            ++i;
        }
        // A last statement without a closing delimiter is still kept.
        finish();
        return std::move(out_);
    }

private:
    // A DELIMITER line at the start of a statement: takes the new delimiter,
    // skips the line and returns true.
    bool delimiterCommand(std::size_t& i) {
        std::size_t j = i;
        while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t')) ++j;
        constexpr std::string_view kWord = "DELIMITER";
        if (s_.size() - j < kWord.size() || !equalsIgnoringCase(s_.substr(j, kWord.size()), kWord)) return false;
        j += kWord.size();
        // "DELIMITERS" and similar words are not the command; DELIMITER must be followed by a
        // blank or the end of the script.
        if (j < s_.size() && s_[j] != ' ' && s_[j] != '\t' && s_[j] != '\r' && s_[j] != '\n') return false;

        std::size_t lineEnd = s_.find('\n', j);
        if (lineEnd == std::string_view::npos) lineEnd = s_.size();
        std::string_view arg = trimmed(s_.substr(j, lineEnd - j));
        std::string next;
        // A quoted argument runs to its closing quote, so "DELIMITER '$$'" gives $$. An unquoted
        // one runs to the first blank, so "DELIMITER // x" gives //.
        if (!arg.empty() && (arg[0] == '\'' || arg[0] == '"' || arg[0] == '`')) {
            const std::size_t close = arg.find(arg[0], 1);
            next = std::string(arg.substr(1, close == std::string_view::npos ? arg.size() - 1 : close - 1));
        } else {
            std::size_t k = 0;
            while (k < arg.size() && !isBlank(arg[k])) ++k;
            next = std::string(arg.substr(0, k));
        }
        // Without an argument the line is dropped and the delimiter stays.
        if (!next.empty()) delimiter_ = std::move(next);
        i = lineEnd < s_.size() ? lineEnd + 1 : lineEnd;
        return true;
    }

    // Copies a quoted string or name; returns the position after it.
    std::size_t quoted(std::size_t i) {
        const char q = s_[i];
        hasCode_ = true;
        std::size_t j = i + 1;
        // A backslash skips the next character in '...' and "..." but not in `...`. An unclosed
        // quote runs to the end of the script.
        while (j < s_.size() && s_[j] != q) {
            if (s_[j] == '\\' && q != '`' && j + 1 < s_.size()) ++j;
            ++j;
        }
        if (j < s_.size()) ++j;
        current_.append(s_.substr(i, j - i));
        // A quoted text counts as ordinary punctuation, so the word after it is not a statement
        // start.
        tracker_.punctuation(q, '\0');
        return j;
    }

    void finish() {
        // Statements that held only blanks and comments are dropped here.
        if (hasCode_) out_.emplace_back(trimmed(current_));
        current_.clear();
        hasCode_ = false;
        tracker_.reset();
    }

    std::string_view s_;
    std::string delimiter_ = ";";
    std::string current_;
    bool hasCode_ = false;
    CompoundTracker tracker_;
    std::vector<std::string> out_;
};

}  // namespace

std::vector<std::string> splitMysqlScript(std::string_view script) { return Splitter(script).run(); }

}  // namespace norva
