// Prints a 200-page A4 list (10,000 rows: heading, column headings, four
// columns with a formatted, right-aligned amount, "Page N of M") from a
// throwaway MariaDB server into a PDF, once through the report component
// (template, pipeline, layout, PDF device) and once by a bare program that
// opens the same query and draws the same texts straight onto a QPdfWriter.
// Rounds alternate; prints the median times, the PDF sizes and the ratios.
//
//   norva_bench_report [rows] [rounds]
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "BenchSupport.h"
#include "FixtureMysql.h"
#include "platform/mysql/MysqlConnection.h"
#include "platform/mysql/MysqlQuery.h"
#include "platform/report/Report.h"

namespace fs = std::filesystem;
using namespace norva::bench;

namespace {

// Both paths run this query. ORDER BY id fixes the row order in both PDFs, and bare() reads fields
// by position in this column order: 0 id, 1 name, 2 amount, 3 due.
const char* kSelect = "SELECT id, name, amount, due FROM bench ORDER BY id";
// Both page counts round up: the default 10,000 rows give 200 pages, and 10,001 rows give
// (10001+49)/50 = 201.
constexpr int kRowsPerPage = 50;

// Each element is 5 mm high, and only the member that matches `kind` is set. A Label gets literal
// text, a Field binds to pipeline DBQ1 and a column name through the comma expression, and a
// System element gets a variable name.
norva::ReportElement text(norva::ReportElement::Kind kind, const std::string& what, double x, double width,
                          norva::ReportElement::Align align = norva::ReportElement::Align::Left) {
    norva::ReportElement e;
    e.kind = kind;
    if (kind == norva::ReportElement::Kind::Label) e.text = what;
    if (kind == norva::ReportElement::Kind::Field) e.pipeline = "DBQ1", e.field = what;
    if (kind == norva::ReportElement::Kind::System) e.variable = what;
    e.x = x;
    e.width = width;
    e.height = 5;
    e.align = align;
    return e;
}

// A4, 10 mm margins; header 10 mm, column headings 6, footer 8: 253 mm for 50 rows of 5 mm.
norva::ReportTemplate listTemplate(const std::string& file) {
    using K = norva::ReportElement::Kind;
    using A = norva::ReportElement::Align;
    norva::ReportTemplate t;
    // A4 in millimetres with four 10 mm margins. That leaves 277 mm of height, and 277 - 10 - 6 -
    // 8 = 253 mm for the detail band: 50 rows of 5 mm need 250, and a 51st would need 255, so a
    // page holds kRowsPerPage rows.
    t.page = {210, 297, 10, 10, 10, 10};
    // This name must match the DataPipeline built in throughReport and the pipeline set on each
    // Field element.
    t.dataPipeline = "DBQ1";
    t.output.device = "PDF";
    // No dialog or progress window, so a timed run never waits for a person.
    t.output.showPrintDialog = false;
    t.output.showProgressWindow = false;
    // print() is expected to return this path; throughReport compares the two.
    t.output.textFileName = file;
    // Its right edge is 130+40 = 170 mm from the margin, which is 180 mm from the paper edge, the
    // same edge bare() aligns to. The format turns 1234.5 into "1,234.50".
    norva::ReportElement amount = text(K::Field, "amount", 130, 40, A::Right);
    amount.displayFormat = "#,##0.00";
    norva::ReportElement title = text(K::Label, "Open items", 0, 100);
    title.bold = true;
    t.bands = {
        {norva::ReportBand::Kind::PageHeader, 10, "", {title}},
        {norva::ReportBand::Kind::ColumnHeader,
         6,
         "",
         {text(K::Label, "No.", 0, 20), text(K::Label, "Customer", 20, 80), text(K::Label, "Due", 100, 30),
          text(K::Label, "Amount", 130, 40, A::Right)}},
        {norva::ReportBand::Kind::Detail,
         5,
         "",
         {text(K::Field, "id", 0, 20), text(K::Field, "name", 20, 80), text(K::Field, "due", 100, 30), amount}},
        {norva::ReportBand::Kind::PageFooter, 8, "", {text(K::System, "PageNofM", 130, 60, A::Right)}},
    };
    return t;
}

void throughReport(norva::MysqlConnection& conn, const fs::path& file) {
    // The query is opened by the report's side, not here.
    norva::MysqlQuery q(conn, "qPending");
    q.setSQL(kSelect);
    norva::DataPipeline DBQ1("DBQ1", q);
    norva::Report report(listTemplate(file.string()), {&DBQ1});
    // The exception leaves seconds() and the body lambda, and withFixture prints it and makes main
    // exit with 1.
    if (report.print() != file.string()) throw std::runtime_error("the report wrote no file");
}

// The same page drawn by hand: fixed positions, right alignment measured per text.
void bare(norva::MysqlConnection& conn, const fs::path& file) {
    norva::MysqlQuery q(conn, "qPending");
    q.setSQL(kSelect);
    // Opened before recordCount, so M in "Page N of M" is known before the first footer is drawn.
    q.open();
    const int pages = (q.recordCount() + kRowsPerPage - 1) / kRowsPerPage;
    QPdfWriter writer(QString::fromStdString(file.string()));
    writer.setResolution(600);
    // No margins, so every position is measured from the paper edge and the template's 10 mm
    // margin shows up as the +10 in the x values 10, 30 and 110 and in the title's top of 10.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    const double mm = 600 / 25.4;
    QFont plain("DejaVu Sans");
    plain.setPointSizeF(10);
    QFont bold = plain;
    bold.setBold(true);
    // Centres text in a 5 mm row: top+2.5 mm is the row's middle, shifted by half of ascent minus
    // descent. It uses the painter's current font, so it must be called after setFont.
    const auto baseline = [&](double top) {
        return (top + 2.5) * mm + (painter.fontMetrics().ascent() - painter.fontMetrics().descent()) / 2.0;
    };
    // Subtracts the text's measured advance from the right edge x, using the current font.
    const auto right = [&](const QString& s, double x, double top) {
        painter.drawText(QPointF(x * mm - painter.fontMetrics().horizontalAdvance(s), baseline(top)), s);
    };
    int row = 0, page = 0;
    for (; !q.eof(); q.next(), ++row) {
        // A new page starts every 50 rows. The previous page's footer is finished and newPage
        // called first; the first page skips this because the writer already has one open.
        if (row % kRowsPerPage == 0) {
            if (page > 0) {
                // Top 279 = 297 - 10 - 8, which is the footer band's top; right edge 200 = 210 -
                // 10, matching PageNofM at 130+60 from the margin.
                right(QString("Page %1 of %2").arg(page).arg(pages), 200, 279);
                writer.newPage();
            }
            ++page;
            painter.setFont(bold);
            painter.drawText(QPointF(10 * mm, baseline(10)), "Open items");
            // Plain stays set for the rest of the page, so the rows and their right-alignment
            // measure with the plain font.
            painter.setFont(plain);
            painter.drawText(QPointF(10 * mm, baseline(20)), "No.");
            painter.drawText(QPointF(30 * mm, baseline(20)), "Customer");
            painter.drawText(QPointF(110 * mm, baseline(20)), "Due");
            right("Amount", 180, 20);
        }
        // 26 = 10 margin + 10 header + 6 headings. Row 0 sits at 26 and row 49 at 271, ending at
        // 276, above the footer at 279.
        const double top = 26 + 5 * (row % kRowsPerPage);
        painter.drawText(QPointF(10 * mm, baseline(top)), QString::fromStdString(q.field(0).asString()));
        painter.drawText(QPointF(30 * mm, baseline(top)), QString::fromStdString(q.field(1).asString()));
        painter.drawText(QPointF(110 * mm, baseline(top)), QString::fromStdString(q.field(3).asString()));
        char amount[64];
        // main sets the C locale, so %.2f writes 21.93 with a point.
        std::snprintf(amount, sizeof amount, "%.2f", q.field(2).asFloat());
        right(QString::fromLatin1(amount), 180, top);
    }
    // This is the last page's footer. With no rows the loop never runs and this draws "Page 0 of
    // 0".
    right(QString("Page %1 of %2").arg(page).arg(pages), 200, 279);
    // Ends painting so the PDF is complete before main reads its size.
    painter.end();
}

// Sorts a copy. For an even count it takes the upper middle: with 4 times it returns the third
// smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // The default is 200*50 = 10,000 rows.
    const long rows = argc > 1 ? std::stol(argv[1]) : 200L * kRowsPerPage;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
    // The C locale makes the printf figures below use a decimal point.
    std::setlocale(LC_ALL, "C");
    // Set before QGuiApplication is constructed, so no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt sees only the program name, so it cannot take the bench's own arguments.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const fs::path work = workFolder("report");
    return withFixture("mariadb", work, [&](FixtureEnv& env) {
        norva::MysqlConnection conn;
        connectToFixture(conn, env);
        conn.execute("CREATE TABLE bench (id INT PRIMARY KEY, name VARCHAR(60), amount DECIMAL(12,2), due DATE)");
        // seq_1_to_N is MariaDB's sequence table yielding 1..N. Row 3's amount is 3*7.31 = 21.93,
        // and due cycles through 500 consecutive days.
        conn.execute(
            "INSERT INTO bench SELECT seq, CONCAT('customer ', seq, ' of the north'), seq * 7.31, "
            "'2024-01-01' + INTERVAL (seq % 500) DAY FROM seq_1_to_" +
            std::to_string(rows));

        const fs::path ours = work / "report.pdf";
        const fs::path theirs = work / "bare.pdf";
        std::vector<double> timesOurs, timesBare;
        for (int r = 0; r < rounds; ++r) {
            timesOurs.push_back(seconds([&] { throughReport(conn, ours); }));
            timesBare.push_back(seconds([&] { bare(conn, theirs); }));
        }
        const double o = median(timesOurs), b = median(timesBare);
        // The sizes come from the files of the last round; each round overwrites both.
        const double so = double(fs::file_size(ours)), sb = double(fs::file_size(theirs));
        std::printf("rows                      %ld, %ld pages (median of %d alternating rounds)\n", rows,
                    (rows + kRowsPerPage - 1) / kRowsPerPage, rounds);
        std::printf("report component          %.3f s  PDF %.2f MB\n", o, so / 1e6);
        std::printf("bare QPdfWriter/QPainter  %.3f s  PDF %.2f MB\n", b, sb / 1e6);
        // A ratio above 1 means the report path was slower; the targets are only printed, nothing
        // fails when they are exceeded.
        std::printf("render time ratio (report/bare) %.2f   (target <= 1.3)\n", o / b);
        std::printf("PDF size ratio    (report/bare) %.2f   (target <= 1.2)\n", so / sb);
    });
}
