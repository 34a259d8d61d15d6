#include "platform/report/Report.h"

#include <algorithm>
#include <stdexcept>

#include <QDateTime>
#include <QGuiApplication>
#include <QTextLayout>

#include "platform/report/DisplayFormat.h"
#include "platform/report/ReportText.h"
#include "platform/text/Regional.h"

namespace norva {
namespace {

constexpr double kEpsilon = 1e-6;
// Far above any real document: a layout that gets there would never end.
constexpr std::size_t kMaxPages = 100000;
constexpr const char* kMaxPagesText = "100,000";

bool isText(ReportElement::Kind kind) {
    return kind == ReportElement::Kind::Label || kind == ReportElement::Kind::Field ||
           kind == ReportElement::Kind::System;
}

bool pageDependent(const std::string& variable) {
    return variable == "PageNumber" || variable == "PageCount" || variable == "PageNofM";
}

// One item of a band, its rectangle from the band's top.
struct BandItem {
    PageItem item;
    std::string pageVariable;  // filled in once the pages are counted
};

// Fills pages band by band. A band that does not fit below what the page holds
// starts a new page, the page footer bands closing the one before. A band
// taller than a whole page goes on over the next pages, broken between its
// elements (a wrapped text between its lines); an element taller than the
// page's room is cut at the page's end, above the footer.
class PageBuilder {
public:
    PageBuilder(Report& report, ReportPages& out, const PageProgress& progress)
        : report_(report), out_(out), progress_(progress) {
        const PageSetup& p = out.page;
        for (const ReportBand& b : report.layout.bands)
            if (b.kind == ReportBand::Kind::PageFooter) footerHeight_ += b.height;
        bodyBottom_ = p.height - p.marginBottom - footerHeight_;
        const QDateTime now = QDateTime::currentDateTime();
        const DateTime dt{now.date().year(),
                          now.date().month(),
                          now.date().day(),
                          now.time().hour(),
                          now.time().minute(),
                          now.time().second(),
                          0};
        printDate_ = text::formatDate(dt);
        printTime_ = text::formatTime(dt);
    }

    void place(const ReportBand& band) {
        if (out_.pages.empty()) startPage();
        if (band.kind != ReportBand::Kind::Title && columnHeaderDue_) {
            columnHeaderDue_ = false;
            for (const ReportBand& b : report_.layout.bands)
                if (b.kind == ReportBand::Kind::ColumnHeader) emitFixed(b);
        }
        double height = 0;
        std::vector<BandItem> items = layoutBand(band, height);
        const double room = bodyBottom_ - bodyTop_;
        // Kept together on the next page when it fits there.
        if (top_ + height > bodyBottom_ + kEpsilon && pageHasBody_ && height <= room + kEpsilon) newPage();
        while (top_ + height > bodyBottom_ + kEpsilon) {
            const double avail = bodyBottom_ - top_;
            if (avail <= kEpsilon && !pageHasBody_) break;  // headers and footers fill the page: print it as before
            // An element taller than the page's room can never be carried whole: it is cut.
            const auto oversized = [&](const BandItem& b) { return b.item.rect.height() > room + kEpsilon; };
            double cut = avail;
            // Break above every other element the page's end would cut through.
            for (bool moved = true; moved;) {
                moved = false;
                for (const BandItem& b : items)
                    if (!oversized(b) && b.item.rect.top() < cut - kEpsilon && b.item.rect.bottom() > cut + kEpsilon) {
                        cut = b.item.rect.top();
                        moved = true;
                    }
            }
            if (cut <= kEpsilon) {
                if (pageHasBody_) {
                    newPage();
                    continue;
                }
                cut = avail;
            }
            std::vector<BandItem> rest;
            for (BandItem& b : items) {
                const QRectF& r = b.item.rect;
                if (r.top() >= cut - kEpsilon) {
                    b.item.rect.translate(0, -cut);
                    rest.push_back(std::move(b));
                } else {
                    if (r.bottom() > avail + kEpsilon)
                        b.item.clip = QRectF(r.left(), r.top(), r.width(), avail - r.top());
                    put(std::move(b), top_);
                }
            }
            pageHasBody_ = true;
            items = std::move(rest);
            height -= cut;
            newPage();
        }
        for (BandItem& b : items) put(std::move(b), top_);
        top_ += height;
        pageHasBody_ = true;
        tellProgress();
    }

    void finish() {
        if (out_.pages.empty()) startPage();
        endPage();
        // Page numbers are known now.
        const QString count = QString::number(out_.pages.size());
        for (const auto& [page, index, variable] : pageVariables_) {
            PageItem& item = out_.pages[page].items[index];
            const QString number = QString::number(page + 1);
            item.text = variable == "PageNumber"  ? number
                        : variable == "PageCount" ? count
                                                  : QStringLiteral("Page %1 of %2").arg(number, count);
            measure(item);
        }
    }

private:
    // The pages laid out so far; the operator's Cancel stops the layout here.
    void tellProgress() const {
        if (progress_ && !progress_(int(out_.pages.size()), 0))
            throw PrintCancelled("Printing of the report was cancelled");
    }

    void newPage() {
        endPage();
        startPage();
    }

    void startPage() {
        if (out_.pages.size() >= kMaxPages)
            throw std::runtime_error("The report would have more than " + std::string(kMaxPagesText) +
                                     " pages and is not printed. Check the heights of the template's bands "
                                     "and the rows of its queries.");
        // Told per page as well, so that Cancel stops a band that runs over many pages.
        if (!out_.pages.empty()) tellProgress();
        out_.pages.emplace_back();
        top_ = out_.page.marginTop;
        for (const ReportBand& b : report_.layout.bands)
            if (b.kind == ReportBand::Kind::PageHeader) emitFixed(b);
        // The column headings open every page but the first, where the title comes before them.
        columnHeaderDue_ = true;
        if (out_.pages.size() > 1) {
            columnHeaderDue_ = false;
            for (const ReportBand& b : report_.layout.bands)
                if (b.kind == ReportBand::Kind::ColumnHeader) emitFixed(b);
        }
        bodyTop_ = top_;
        pageHasBody_ = false;
    }

    void endPage() {
        double y = bodyBottom_;
        for (const ReportBand& b : report_.layout.bands)
            if (b.kind == ReportBand::Kind::PageFooter) {
                double height = 0;
                for (BandItem& item : layoutBand(b, height)) put(std::move(item), y);
                y += b.height;
            }
    }

    // Page header and column header bands: printed at the top, never broken.
    void emitFixed(const ReportBand& band) {
        double height = 0;
        for (BandItem& item : layoutBand(band, height)) put(std::move(item), top_);
        top_ += height;
    }

    void put(BandItem&& b, double top) {
        ReportPage& page = out_.pages.back();
        b.item.rect.translate(0, top);
        if (!b.item.clip.isEmpty()) b.item.clip.translate(0, top);
        if (!b.pageVariable.empty())
            pageVariables_.push_back({out_.pages.size() - 1, page.items.size(), b.pageVariable});
        page.items.push_back(std::move(b.item));
    }

    // The band's elements filled with data; wrapped texts grow their element,
    // moving down what lies below it and growing the band.
    std::vector<BandItem> layoutBand(const ReportBand& band, double& height) {
        const double left = out_.page.marginLeft;
        std::vector<std::size_t> order(band.elements.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return band.elements[a].y < band.elements[b].y; });
        std::vector<double> shift(band.elements.size(), 0), grow(band.elements.size(), 0);
        std::vector<BandItem> items;
        double extra = 0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const ReportElement& e = band.elements[order[k]];
            double& s = shift[order[k]];
            for (std::size_t j = 0; j < k; ++j) {
                const ReportElement& above = band.elements[order[j]];
                if (grow[order[j]] > 0 && e.y >= above.y + above.height - kEpsilon)
                    s = std::max(s, shift[order[j]] + grow[order[j]]);
            }
            PageItem item;
            item.kind = e.kind;
            item.rect = QRectF(left + e.x, e.y + s, e.width, e.height);
            item.fontFamily = QString::fromStdString(e.fontFamily);
            item.fontSize = e.fontSize;
            item.bold = e.bold;
            item.italic = e.italic;
            item.align = e.align;
            item.lineWidth = e.lineWidth;
            std::string pageVariable;
            switch (e.kind) {
            case ReportElement::Kind::Label:
                item.text = QString::fromStdString(e.text);
                break;
            case ReportElement::Kind::Field:
                item.text = QString::fromStdString(fieldText(e));
                break;
            case ReportElement::Kind::System:
                if (pageDependent(e.variable))
                    pageVariable = e.variable;
                else
                    item.text = QString::fromStdString(e.variable == "PrintDate"   ? printDate_
                                                       : e.variable == "PrintTime" ? printTime_
                                                                                   : printDate_ + " " + printTime_);
                break;
            case ReportElement::Kind::Line:
                break;
            case ReportElement::Kind::Image:
                item.image.loadFromData(e.imageData);
                break;
            }
            if (isText(e.kind) && e.wordWrap && pageVariable.empty()) {
                grow[order[k]] = wrap(item, items);
            } else {
                if (isText(e.kind) && pageVariable.empty()) measure(item);
                items.push_back({std::move(item), pageVariable});
            }
            extra = std::max(extra, s + grow[order[k]]);
        }
        height = band.height + extra;
        return items;
    }

    // Breaks a text at word boundaries into one item per line; returns how much
    // taller than its box the text is.
    double wrap(const PageItem& item, std::vector<BandItem>& items) const {
        const QFont font = reportFont(item.fontFamily, item.fontSize, item.bold, item.italic);
        const QFontMetricsF fm = measureMetrics(font);
        QString text = item.text;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text, font, measureDevice());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        std::vector<QString> lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(item.rect.width() * kMeasureDotsPerMm);
            QString part = text.mid(line.textStart(), line.textLength());
            while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator)) part.chop(1);
            lines.push_back(part);
        }
        layout.endLayout();
        const double lineHeight = fm.lineSpacing() / kMeasureDotsPerMm;
        // The first line stands where the text would stand unwrapped, centred in
        // its box, so that it shares the baseline of the texts beside it; the
        // box keeps that margin under the last line too.
        const double margin = std::max(0.0, (item.rect.height() - lineHeight) / 2);
        const double needed = 2 * margin + lineHeight * double(lines.size());
        double y = item.rect.top() + margin;
        for (const QString& part : lines) {
            PageItem line = item;
            line.text = part;
            line.rect = QRectF(item.rect.left(), y, item.rect.width(), lineHeight);
            measure(line);
            items.push_back({std::move(line), {}});
            y += lineHeight;
        }
        return std::max(0.0, needed - item.rect.height());
    }

    // The text's width for alignment, and a clip only where it overflows its box.
    static void measure(PageItem& item) {
        item.clip = QRectF();
        if (item.text.isEmpty()) return;
        const QFontMetricsF fm = measureMetrics(reportFont(item.fontFamily, item.fontSize, item.bold, item.italic));
        if (item.text.contains(QLatin1Char('\n'))) {
            item.textWidth = -1;
            item.clip = item.rect;
            return;
        }
        item.textWidth = fm.horizontalAdvance(item.text) / kMeasureDotsPerMm;
        if (item.textWidth > item.rect.width() + kEpsilon ||
            fm.height() / kMeasureDotsPerMm > item.rect.height() + kEpsilon)
            item.clip = item.rect;
    }

    // The value text of the pipeline's current row (UTF-8, as the dataset gives
    // it), by the element's display format.
    std::string fieldText(const ReportElement& e) const {
        DataPipeline* p = report_.findPipeline(e.pipeline);
        if (!p) throw std::runtime_error("The report has no data pipeline \"" + e.pipeline + "\"");
        const Field& f = p->ready().fieldByName(e.field);
        if (e.displayFormat.empty()) return f.asString();
        return formatForDisplay(f.value(), f.asString(), e.displayFormat);
    }

    Report& report_;
    ReportPages& out_;
    PageProgress progress_;
    double footerHeight_ = 0;
    double top_ = 0, bodyTop_ = 0, bodyBottom_ = 0;
    bool pageHasBody_ = false, columnHeaderDue_ = false;
    std::string printDate_, printTime_;
    struct PageVariable {
        std::size_t page, index;
        std::string variable;
    };
    std::vector<PageVariable> pageVariables_;
};

}  // namespace

DataPipeline* Report::findPipeline(const std::string& userName) const {
    for (DataPipeline* p : pipelines)
        if (p->userName() == userName) return p;
    return nullptr;
}

void Report::loadFromFile() { layout = ReportTemplate::load(templateFileName); }

void Report::saveToFile() const {
    if (templateFileName.empty()) throw TemplateError("The report has no template file name to save to");
    layout.save(templateFileName);
}

ReportPages Report::render(const PageProgress& progress) {
    ReportPages out;
    out.page = layout.page;
    PageBuilder builder(*this, out, progress);
    // Where a detail pipeline has not been walked yet, its first row shows.
    for (const ReportBand& b : layout.bands) {
        if (b.kind != ReportBand::Kind::Detail) continue;
        const std::string& name = b.pipeline.empty() ? layout.dataPipeline : b.pipeline;
        if (name.empty()) continue;
        DataPipeline* p = findPipeline(name);
        if (!p) throw std::runtime_error("The report has no data pipeline \"" + name + "\"");
        p->ready().first();
    }
    for (const ReportBand& b : layout.bands)
        if (b.kind == ReportBand::Kind::Title) builder.place(b);
    for (const ReportBand& b : layout.bands) {
        if (b.kind != ReportBand::Kind::Detail) continue;
        const std::string& name = b.pipeline.empty() ? layout.dataPipeline : b.pipeline;
        if (name.empty()) {
            builder.place(b);
            continue;
        }
        Dataset& ds = findPipeline(name)->ready();
        // Moving past the last row leaves the dataset on it.
        for (ds.first(); !ds.eof(); ds.next()) builder.place(b);
    }
    for (const ReportBand& b : layout.bands)
        if (b.kind == ReportBand::Kind::Summary) builder.place(b);
    builder.finish();
    return out;
}

ReportUi& Report::requireUi(const char* what) const {
    if (!ui) throw std::runtime_error(std::string("The report cannot show its ") + what + ": no window is available");
    return *ui;
}

namespace {

// The progress window for as long as a file prints.
class ProgressWindow {
public:
    ProgressWindow(ReportUi* ui, Report& report) : ui_(ui) {
        if (ui_) ui_->beginProgress(report);
    }
    ~ProgressWindow() {
        if (ui_) ui_->endProgress();
    }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;
    PageProgress callback() const {
        if (!ui_) return {};
        return [ui = ui_](int done, int total) { return ui->progress(done, total); };
    }

private:
    ReportUi* ui_;
};

}  // namespace

std::string Report::print() {
    // Fonts and painting need the GUI application object.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("The report cannot print without the program's GUI application");
    writtenFile_.clear();
    printRange = {};
    if (layout.output.device == OutputSettings::Pdf) {
        if (layout.output.showPrintDialog && !requireUi("print dialog").printDialog(*this)) return {};
        if (layout.output.textFileName.empty()) throw std::runtime_error("The report has no output file name");
        const ProgressWindow window(layout.output.showProgressWindow ? ui : nullptr, *this);
        const ReportPages pages = render(window.callback());
        pages.writePdf(layout.output.textFileName, printRange.fromPage, printRange.toPage, printRange.copies,
                       window.callback());
        writtenFile_ = layout.output.textFileName;
    } else {
        const ReportPages pages = render();
        requireUi("preview").preview(*this, pages);
    }
    return writtenFile_;
}

void Report::printToFile(const ReportPages& pages) {
    if (TextFileName().empty()) throw std::runtime_error("The report has no output file name");
    pages.writePdf(TextFileName());
    writtenFile_ = TextFileName();
}

}  // namespace norva
