// Where the printed texts stand in the written PDF (pdftotext -bbox): page
// size, alignment, display formats under two locales, wrapped texts that grow
// their band over a page break, page numbers, repeated column headings, the
// page range and copies, and Cancel in the progress window.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <map>
#include <regex>

#include "TestSupport.h"
#include "platform/dataset/SqliteConnection.h"
#include "platform/dataset/SqliteQuery.h"
#include "platform/report/DisplayFormat.h"
#include "platform/report/Report.h"

namespace norva {
namespace {

using test::TempDir;
constexpr double kPtPerMm = 72 / 25.4;

struct Word {
    int page;                       // 1-based
    double xMin, yMin, xMax, yMax;  // millimetres from the page's top left corner
    std::string text;
};

struct PdfLayout {
    double width = 0, height = 0;  // of the first page, millimetres
    std::vector<Word> words;
    int pages = 0;

    std::vector<Word> find(const std::string& text) const {
        std::vector<Word> out;
        for (const Word& w : words)
            if (w.text == text) out.push_back(w);
        return out;
    }
    // The words of a page line by line, left to right.
    std::vector<std::string> textsOn(int page) const {
        std::vector<Word> on;
        for (const Word& w : words)
            if (w.page == page) on.push_back(w);
        std::stable_sort(on.begin(), on.end(), [](const Word& a, const Word& b) {
            const long ya = std::lround(a.yMin * 2), yb = std::lround(b.yMin * 2);
            return ya != yb ? ya < yb : a.xMin < b.xMin;
        });
        std::vector<std::string> out;
        for (const Word& w : on) out.push_back(w.text);
        return out;
    }
};

PdfLayout readLayout(const std::string& file) {
    std::string html;
    EXPECT_EQ(test::runCommand("pdftotext -bbox '" + file + "' -", &html), 0);
    PdfLayout out;
    static const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::size_t pos = 0;
    std::vector<std::pair<std::size_t, int>> pageStarts;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), page); it != std::sregex_iterator(); ++it) {
        if (out.pages == 0) {
            out.width = std::stod((*it)[1]) / kPtPerMm;
            out.height = std::stod((*it)[2]) / kPtPerMm;
        }
        pageStarts.push_back({std::size_t(it->position()), ++out.pages});
    }
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        pos = std::size_t(it->position());
        int p = 0;
        for (const auto& [start, n] : pageStarts)
            if (start < pos) p = n;
        out.words.push_back({p, std::stod((*it)[1]) / kPtPerMm, std::stod((*it)[2]) / kPtPerMm,
                             std::stod((*it)[3]) / kPtPerMm, std::stod((*it)[4]) / kPtPerMm, (*it)[5]});
    }
    return out;
}

ReportElement label(const std::string& text, double x, double y, double width, double height,
                    ReportElement::Align align = ReportElement::Align::Left) {
    ReportElement e;
    e.text = text;
    e.x = x;
    e.y = y;
    e.width = width;
    e.height = height;
    e.align = align;
    return e;
}

ReportElement field(const std::string& name, double x, double width, const std::string& format = "") {
    ReportElement e;
    e.kind = ReportElement::Kind::Field;
    e.pipeline = "DBQ1";
    e.field = name;
    e.x = x;
    e.width = width;
    e.displayFormat = format;
    return e;
}

ReportElement system(const std::string& variable, double x, double width, ReportElement::Align align) {
    ReportElement e;
    e.kind = ReportElement::Kind::System;
    e.variable = variable;
    e.x = x;
    e.width = width;
    e.align = align;
    return e;
}

struct Windows : ReportUi {
    Report::PrintRange range;
    int cancelAtPage = 0;     // 0: never; the page painted after which Cancel is pressed
    int cancelAtLaidOut = 0;  // 0: never; the pages laid out after which Cancel is pressed
    std::vector<std::pair<int, int>> steps;
    int opened = 0, closed = 0;
    void preview(Report&, const ReportPages&) override {}
    bool printDialog(Report& report) override {
        report.printRange = range;
        return true;
    }
    void designer(Report&) override {}
    void beginProgress(Report&) override { ++opened; }
    bool progress(int done, int total) override {
        steps.push_back({done, total});
        if (cancelAtLaidOut > 0 && total == 0 && done >= cancelAtLaidOut) return false;
        return !(cancelAtPage > 0 && total > 0 && done >= cancelAtPage);
    }
    void endProgress() override { ++closed; }
};

class ReportLayout : public ::testing::Test {
protected:
    void SetUp() override {
        std::setlocale(LC_ALL, "C");
        db.forceCreate = true;
        db.execute("CREATE TABLE t (id INTEGER, name TEXT, amount REAL, note TEXT)");
        rows(7);
        query.setSQL("SELECT id, name, amount, note FROM t ORDER BY id");
        report.layout.dataPipeline = "DBQ1";
        report.layout.output.device = "PDF";
        report.layout.output.showPrintDialog = false;
        report.ui = &windows;
        report.TextFileName() = pdf;
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
    void rows(int n) {
        db.execute("DELETE FROM t");
        for (int i = 1; i <= n; ++i)
            db.execute("INSERT INTO t VALUES (?, ?, ?, ?)",
                       {std::to_string(i), "row" + std::to_string(i), std::to_string(i * 1000.5), "n"});
    }
    // 80 x 50 mm, 5 mm margins, 5 mm page header and footer: three 10 mm rows a page.
    void pagedLayout() {
        report.layout.page = {80, 50, 5, 5, 5, 5};
        report.layout.bands = {
            {ReportBand::Kind::PageHeader, 5, "", {label("head", 0, 0, 30, 5)}},
            {ReportBand::Kind::Title, 0, "", {}},
            {ReportBand::Kind::Detail, 10, "", {field("name", 0, 30)}},
            {ReportBand::Kind::PageFooter, 5, "", {label("foot", 0, 0, 30, 5)}},
        };
    }
    PdfLayout printed() {
        EXPECT_EQ(report.print(), pdf);
        return readLayout(pdf);
    }

    TempDir dir{"norva-layout"};
    std::string pdf = (dir / "out.pdf").string();
    SqliteConnection db{(dir / "data.db").string()};
    SqliteQuery query{db, "qPending"};
    DataPipeline DBQ1{"DBQ1", query};
    Windows windows;
    Report report{ReportTemplate{}, {&DBQ1}};
};

TEST_F(ReportLayout, PageSizeAndAlignmentStandWhereTheTemplateSays) {
    report.layout.page = {120, 80, 10, 10, 10, 10};
    // Boxes 60 mm wide at x 10 (page 20 mm) on three lines.
    report.layout.bands = {{ReportBand::Kind::Title,
                            30,
                            "",
                            {label("Leftword", 10, 0, 60, 8, ReportElement::Align::Left),
                             label("Centreword", 10, 10, 60, 8, ReportElement::Align::Center),
                             label("Rightword", 10, 20, 60, 8, ReportElement::Align::Right)}}};
    const PdfLayout layout = printed();
    EXPECT_NEAR(layout.width, 120, 0.2);
    EXPECT_NEAR(layout.height, 80, 0.2);
    const struct {
        const char* word;
        double expected;  // mm: left edge, centre or right edge
        double (*at)(const Word&);
        double top;
    } cases[] = {
        {"Leftword", 20, [](const Word& w) { return w.xMin; }, 10},
        {"Centreword", 50, [](const Word& w) { return (w.xMin + w.xMax) / 2; }, 20},
        {"Rightword", 80, [](const Word& w) { return w.xMax; }, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const auto found = layout.find(c.word);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NEAR(c.at(found[0]), c.expected, 0.4);
        // Centred in its 8 mm line.
        EXPECT_NEAR((found[0].yMin + found[0].yMax) / 2, c.top + 4, 0.8);
    }
}

TEST_F(ReportLayout, DisplayFormatsFollowTheRegionalSettings) {
    const DateTime when{2026, 12, 7, 13, 5, 9, 0};
    const struct {
        const char* locale;
        Value value;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"C", 83025.0, "#,##0.00", "83025.00"},  // the C locale groups no digits
        {"de_DE.UTF-8", 83025.0, "#,##0.00", "83.025,00"},
        {"de_DE.UTF-8", 2.5, "#,##0.00", "2,50"},
        {"C", std::string("2.675"), "0.00", "2.68"},  // DECIMAL text rounds half up, exactly
        {"C", 2.675, "0.00", "2.68"},
        {"de_DE.UTF-8", std::int64_t(1234567), "#,##0", "1.234.567"},
        {"C", -0.004, "0.00", "0.00"},
        {"C", -1234.5, "EUR #,##0.00 net", "EUR -1234.50 net"},
        {"C", 0.5, "#.##", ".5"},
        {"C", 99.996, "0.00", "100.00"},
        {"C", std::string("n/a"), "#,##0.00", "n/a"},  // no number: its text
        {"C", when, "dd.MM.yyyy HH:mm", "07.12.2026 13:05"},
        {"de_DE.UTF-8", when, "d. MMMM yyyy", "7. Dezember 2026"},
        {"C", when, "ddd d MMM yy, h:mm:ss AP", "Mon 7 Dec 26, 1:05:09 PM"},
        {"C", std::string("2026-01-02 03:04:05"), "yyyy-MM-dd'T'HH'h'", "2026-01-02T03h"},
        {"C", Value{}, "0.00", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.pattern + " -> " + c.expected);
        ASSERT_NE(std::setlocale(LC_ALL, c.locale), nullptr) << "locale missing (scripts/install-deps)";
        EXPECT_EQ(formatForDisplay(c.value, "plain", c.pattern),
                  c.expected == std::string("n/a") ? "plain" : c.expected);
    }
    for (const char* bad : {"0.0#0", "+++", "ZZZ"}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(displayFormatProblem(bad), "");
    }
    EXPECT_EQ(displayFormatProblem("#,##0.00"), "");
    EXPECT_EQ(displayFormatProblem("dd.MM.yyyy"), "");
}

TEST_F(ReportLayout, FormattedAmountsLineUpRightInThePdfUnderBothLocales) {
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
        rows(3);
        ReportElement amount = field("amount", 20, 40, "#,##0.00");
        amount.align = ReportElement::Align::Right;
        report.layout.bands = {{ReportBand::Kind::Detail, 6, "", {field("id", 0, 10), amount}}};
        const PdfLayout layout = printed();
        const bool german = std::string(locale) != "C";
        for (const char* text : german ? std::vector<const char*>{"1.000,50", "2.001,00", "3.001,50"}
                                       : std::vector<const char*>{"1000.50", "2001.00", "3001.50"}) {
            const auto found = layout.find(text);
            ASSERT_EQ(found.size(), 1u) << text;
            EXPECT_NEAR(found[0].xMax, report.layout.page.marginLeft + 60, 0.4) << text;
        }
    }
}

TEST_F(ReportLayout, AWrappedTextGrowsItsBandOverAPageBreak) {
    pagedLayout();
    rows(2);
    std::string words;
    for (int i = 10; i < 100; ++i) words += (i > 10 ? " w" : "w") + std::to_string(i);
    // 5 mm tall and 60 mm wide: 13 lines of 7 words, more than one page's 30 mm.
    ReportElement note = label(words, 0, 0, 60, 5);
    note.wordWrap = true;
    ReportElement after = label("after", 0, 5, 30, 5);  // moves down below the grown text
    report.layout.bands.insert(report.layout.bands.begin() + 3,
                               ReportBand{ReportBand::Kind::Summary, 10, "", {note, after}});
    const PdfLayout layout = printed();
    ASSERT_GE(layout.pages, 2);
    std::vector<std::string> seen;
    double lastBottom = 0;
    int lastPage = 1;
    for (const Word& w : layout.words) {
        if (w.text[0] != 'w') continue;
        seen.push_back(w.text);
        // Inside the page's body: below the header, above the footer.
        EXPECT_GE(w.yMin, 10 - 0.5) << w.text;
        EXPECT_LE(w.yMax, 40 + 0.5) << w.text;
        if (w.page == lastPage) {
            EXPECT_GE(w.yMax, lastBottom - 0.5) << w.text;
        }
        lastPage = w.page;
        lastBottom = w.yMax;
    }
    std::vector<std::string> expected;
    for (int i = 10; i < 100; ++i) expected.push_back("w" + std::to_string(i));
    EXPECT_EQ(seen, expected);
    // The text starts under the two rows on page 1 and goes on past it.
    EXPECT_EQ(layout.find("w10").at(0).page, 1);
    EXPECT_GT(layout.find("w99").at(0).page, 1);
    const Word afterWord = layout.find("after").at(0);
    const Word lastWord = layout.find("w99").at(0);
    EXPECT_EQ(afterWord.page, lastWord.page);
    EXPECT_GT(afterWord.yMin, lastWord.yMax - 0.5);
    for (int p = 1; p <= layout.pages; ++p) {
        EXPECT_EQ(layout.textsOn(p).front(), "head") << p;
        EXPECT_EQ(layout.textsOn(p).back(), "foot") << p;
    }
}

TEST_F(ReportLayout, PageNumbersAndColumnHeadingsOnEveryPage) {
    pagedLayout();
    report.layout.bands[0].elements.push_back(system("PageNumber", 40, 30, ReportElement::Align::Right));
    report.layout.bands[1].elements.push_back(label("Title", 0, 0, 30, 5));
    report.layout.bands[1].height = 5;
    report.layout.bands.push_back({ReportBand::Kind::ColumnHeader, 5, "", {label("Heading", 0, 0, 30, 5)}});
    report.layout.bands.back().elements.push_back(system("PageCount", 40, 30, ReportElement::Align::Right));
    report.layout.bands[3].elements.push_back(system("PageNofM", 30, 40, ReportElement::Align::Right));
    const PdfLayout layout = printed();
    ASSERT_EQ(layout.pages, 4);  // the headings leave room for two rows a page
    using V = std::vector<std::string>;
    EXPECT_EQ(layout.textsOn(1),
              (V{"head", "1", "Title", "Heading", "4", "row1", "row2", "foot", "Page", "1", "of", "4"}));
    EXPECT_EQ(layout.textsOn(2), (V{"head", "2", "Heading", "4", "row3", "row4", "foot", "Page", "2", "of", "4"}));
    EXPECT_EQ(layout.textsOn(4), (V{"head", "4", "Heading", "4", "row7", "foot", "Page", "4", "of", "4"}));
    // Headings right under the page header; "Page N of M" right-aligned in its footer box.
    for (const Word& w : layout.find("Heading"))
        EXPECT_NEAR((w.yMin + w.yMax) / 2, w.page == 1 ? 17.5 : 12.5, 0.8) << w.page;  // page 1: under the title
    for (int p = 1; p <= layout.pages; ++p) {
        for (const Word& w : layout.words) {
            if (w.page != p || !std::isdigit(static_cast<unsigned char>(w.text[0]))) continue;
            if (w.text.rfind("row", 0) == 0) continue;
            // Page number, page count and "Page N of M" end at their boxes' right edge,
            // N of "Page N of M" excepted.
            if (w.yMin > 40 && w.text == std::to_string(p) && w.xMax < 70) continue;
            EXPECT_NEAR(w.xMax, 75, 0.4) << p << " " << w.text;
        }
    }
}

TEST_F(ReportLayout, ThePrintDialogsPageRangeAndCopiesArePrinted) {
    pagedLayout();
    report.layout.output.showPrintDialog = true;
    const struct {
        Report::PrintRange range;
        std::vector<std::string> firstRows;  // the first row of each printed page
    } cases[] = {
        {{1, 0, 1}, {"row1", "row4", "row7"}},
        {{2, 3, 1}, {"row4", "row7"}},
        {{2, 2, 2}, {"row4", "row4"}},
        {{3, 9, 1}, {"row7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.range.fromPage) + ".." + std::to_string(c.range.toPage));
        windows.range = c.range;
        const PdfLayout layout = printed();
        std::vector<std::string> first;
        for (int p = 1; p <= layout.pages; ++p) first.push_back(layout.textsOn(p).at(1));
        EXPECT_EQ(first, c.firstRows);
    }
    windows.range = {5, 0, 1};
    EXPECT_THROW(report.print(), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(ReportLayout, CancelInTheProgressWindowLeavesNoFile) {
    pagedLayout();
    rows(30);
    const struct {
        int cancelAtPage;
        bool oldFile;
    } cases[] = {{3, false}, {3, true}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancelAtPage);
        if (c.oldFile) test::writeFile(pdf, "%PDF- an older report");
        windows = {};
        windows.cancelAtPage = c.cancelAtPage;
        EXPECT_THROW(report.print(), PrintCancelled);
        EXPECT_FALSE(std::filesystem::exists(pdf));
        EXPECT_EQ(windows.opened, 1);
        EXPECT_EQ(windows.closed, 1);
        // Told while laying out (no total yet) and then per page written.
        ASSERT_FALSE(windows.steps.empty());
        EXPECT_EQ(windows.steps.front().second, 0);
        EXPECT_EQ(windows.steps.back(), (std::pair<int, int>{c.cancelAtPage, 10}));
    }
    // Switched off by the template: no window, the file is written.
    windows = {};
    windows.cancelAtPage = 1;
    report.layout.output.showProgressWindow = false;
    EXPECT_EQ(report.print(), pdf);
    EXPECT_EQ(windows.opened + int(windows.steps.size()), 0);
    std::string info;
    test::runCommand("pdfinfo '" + pdf + "'", &info);
    EXPECT_NE(info.find("Pages:           10\n"), std::string::npos) << info;
}

TEST_F(ReportLayout, ABandTallerThanThePageGoesOnOrIsCutAboveTheFooter) {
    pagedLayout();
    rows(1);
    // 70 mm of band on a 30 mm body: the labels go on over the next pages, the
    // 45 mm image is cut at the page's end.
    ReportElement image;
    image.kind = ReportElement::Kind::Image;
    image.x = 40;
    image.width = 20;
    image.height = 45;
    report.layout.bands.insert(
        report.layout.bands.begin() + 3,
        ReportBand{ReportBand::Kind::Summary,
                   70,
                   "",
                   {label("s1", 0, 0, 30, 5), label("s2", 0, 28, 30, 5), label("s3", 0, 50, 30, 5), image}});
    const ReportPages pages = report.render();
    struct Seen {
        std::size_t page;
        double top;
    };
    std::map<std::string, Seen> at;
    const PageItem* cut = nullptr;
    for (std::size_t p = 0; p < pages.pages.size(); ++p)
        for (const PageItem& item : pages.pages[p].items) {
            if (!item.text.isEmpty()) at[item.text.toStdString()] = {p, item.rect.top()};
            if (item.kind == ReportElement::Kind::Image) cut = &item;
            if (item.text != "foot") {
                EXPECT_LE(item.clip.isEmpty() ? item.rect.bottom() : item.clip.bottom(), 40 + 1e-6);
            }
        }
    // Row 1 at 10..20; the band starts below it with s1; 20 mm of it fit page 1, 30 mm
    // page 2 (s2 at 28 - 20 below the header), s3 at 50 starts page 3. The image (0..45)
    // fits no page: it is cut at page 1's end.
    EXPECT_EQ(at.at("s1").page, 0u);
    EXPECT_DOUBLE_EQ(at.at("s1").top, 20);
    EXPECT_EQ(at.at("s2").page, 1u);
    EXPECT_DOUBLE_EQ(at.at("s2").top, 10 + 28 - 20);
    EXPECT_EQ(at.at("s3").page, 2u);
    EXPECT_DOUBLE_EQ(at.at("s3").top, 10);
    ASSERT_NE(cut, nullptr);
    EXPECT_DOUBLE_EQ(cut->clip.bottom(), 40);
    EXPECT_DOUBLE_EQ(cut->clip.top(), 20);
}

// A row whose description wraps: its first line stands on the baseline of the
// row's other cells, and the next row keeps the usual distance to its last line.
TEST_F(ReportLayout, AWrappedTextsFirstLineSharesTheBaselineOfItsRow) {
    rows(2);
    db.execute("UPDATE t SET note = 'alpha beta gamma delta epsilon zeta eta theta' WHERE id = 1");
    ReportElement note = field("note", 12, 25);
    note.wordWrap = true;
    // Cells 6 mm high, taller than a line of text.
    report.layout.bands = {{ReportBand::Kind::Detail, 6, "", {field("id", 0, 10), note, field("name", 40, 20)}}};
    const PdfLayout layout = printed();
    const Word row1 = layout.find("row1").at(0);
    const Word id1 = layout.find("1").at(0);
    const Word first = layout.find("alpha").at(0);
    EXPECT_NEAR(first.yMin, row1.yMin, 0.05);
    EXPECT_NEAR(first.yMax, row1.yMax, 0.05);
    EXPECT_NEAR(first.yMin, id1.yMin, 0.05);
    // The text took more than one line; the next row stands a row's height below its last.
    const Word last = layout.find("theta").at(0);
    ASSERT_GT(last.yMin, first.yMax);
    EXPECT_NEAR(layout.find("row2").at(0).yMin - last.yMin, 6, 0.05);
}

// A layout that would never end, such as a band on a page whose header leaves
// almost no body, stops with a clear error; so does a print of it.
TEST_F(ReportLayout, LayoutStopsAtTheHundredThousandthPage) {
    report.layout.page = {210, 297, 6.35, 6.35, 6.35, 6.35};
    report.layout.bands = {{ReportBand::Kind::PageHeader, 284.29999, "", {}}, {ReportBand::Kind::Title, 20, "", {}}};
    for (const bool print : {false, true}) {
        SCOPED_TRACE(print ? "print" : "render");
        try {
            if (print)
                report.print();
            else
                report.render();
            ADD_FAILURE() << "laid out";
        } catch (const PrintCancelled&) {
            ADD_FAILURE() << "cancelled";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(),
                         "The report would have more than 100,000 pages and is not printed. Check the heights of "
                         "the template's bands and the rows of its queries.");
        }
        EXPECT_FALSE(std::filesystem::exists(pdf));
    }
    // 100,000 pages themselves are laid out: 1 mm of body each.
    report.layout.page = {210, 100, 0, 0, 0, 0};
    report.layout.bands = {{ReportBand::Kind::PageHeader, 99, "", {}}, {ReportBand::Kind::Title, 99999.5, "", {}}};
    EXPECT_EQ(report.render().pages.size(), 100000u);
}

// Cancel is taken while one band is laid out over many pages, not only after it.
TEST_F(ReportLayout, CancelStopsTheLayoutOfABandThatRunsOverManyPages) {
    pagedLayout();
    rows(1);
    // 3000 mm on a 30 mm body: a hundred pages.
    report.layout.bands.insert(report.layout.bands.begin() + 3,
                               ReportBand{ReportBand::Kind::Summary, 3000, "", {label("s", 0, 0, 30, 5)}});
    windows.cancelAtLaidOut = 5;
    EXPECT_THROW(report.print(), PrintCancelled);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(windows.opened, 1);
    EXPECT_EQ(windows.closed, 1);
    ASSERT_FALSE(windows.steps.empty());
    EXPECT_EQ(windows.steps.back(), (std::pair<int, int>{5, 0}));
}

TEST_F(ReportLayout, OnlyATextThatOverflowsItsBoxIsClipped) {
    report.layout.bands = {{ReportBand::Kind::Title,
                            30,
                            "",
                            {label("fits", 0, 0, 40, 6), label("a text far too long for its box", 0, 6, 20, 6),
                             label("low", 0, 12, 40, 1)}}};
    const ReportPages pages = report.render();
    const auto& items = pages.pages.at(0).items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].clip.isEmpty());
    EXPECT_EQ(items[1].clip, items[1].rect);
    EXPECT_EQ(items[2].clip, items[2].rect);
}

}  // namespace
}  // namespace norva
