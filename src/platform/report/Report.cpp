#include "platform/report/Report.h"

#include <stdexcept>

#include <QGuiApplication>

namespace norva {
namespace {

// Fills pages band by band; a band that no longer fits below the page header
// bands starts a new page, the page footer bands closing the one before.
class PageBuilder {
public:
    PageBuilder(const Report& report, ReportPages& out) : report_(report), out_(out) {
        const PageSetup& p = out.page;
        for (const ReportBand& b : report.layout.bands) {
            if (b.kind == ReportBand::Kind::PageHeader) headerHeight_ += b.height;
            if (b.kind == ReportBand::Kind::PageFooter) footerHeight_ += b.height;
        }
        bodyBottom_ = p.height - p.marginBottom - footerHeight_;
    }

    void place(const ReportBand& band) {
        if (out_.pages.empty()) startPage();
        // A band taller than a whole page is placed anyway, cut at the page's end.
        if (top_ + band.height > bodyBottom_ && top_ > bodyTop_) {
            endPage();
            startPage();
        }
        emitBand(band, top_);
        top_ += band.height;
    }

    void finish() {
        if (out_.pages.empty()) startPage();
        endPage();
    }

private:
    void startPage() {
        out_.pages.emplace_back();
        top_ = out_.page.marginTop;
        for (const ReportBand& b : report_.layout.bands)
            if (b.kind == ReportBand::Kind::PageHeader) {
                emitBand(b, top_);
                top_ += b.height;
            }
        bodyTop_ = top_;
    }

    void endPage() {
        double y = bodyBottom_;
        for (const ReportBand& b : report_.layout.bands)
            if (b.kind == ReportBand::Kind::PageFooter) {
                emitBand(b, y);
                y += b.height;
            }
    }

    void emitBand(const ReportBand& band, double top) {
        ReportPage& page = out_.pages.back();
        for (const ReportElement& e : band.elements) {
            PageItem item;
            item.kind = e.kind;
            item.rect = QRectF(out_.page.marginLeft + e.x, top + e.y, e.width, e.height);
            item.fontFamily = QString::fromStdString(e.fontFamily);
            item.fontSize = e.fontSize;
            item.bold = e.bold;
            item.italic = e.italic;
            item.wordWrap = e.wordWrap;
            item.align = e.align;
            item.lineWidth = e.lineWidth;
            switch (e.kind) {
            case ReportElement::Kind::Label:
                item.text = QString::fromStdString(e.text);
                break;
            case ReportElement::Kind::Field:
                item.text = QString::fromStdString(fieldText(e));
                break;
            case ReportElement::Kind::Line:
            case ReportElement::Kind::System:
                break;
            case ReportElement::Kind::Image:
                item.image.loadFromData(e.imageData);
                break;
            }
            page.items.push_back(std::move(item));
        }
    }

    // The value text of the pipeline's current row (UTF-8, as the dataset gives it).
    std::string fieldText(const ReportElement& e) const {
        DataPipeline* p = report_.findPipeline(e.pipeline);
        if (!p) throw std::runtime_error("The report has no data pipeline \"" + e.pipeline + "\"");
        Dataset& ds = p->ready();
        return ds.fieldByName(e.field).asString();
    }

    const Report& report_;
    ReportPages& out_;
    double headerHeight_ = 0, footerHeight_ = 0;
    double top_ = 0, bodyTop_ = 0, bodyBottom_ = 0;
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

ReportPages Report::render() {
    ReportPages out;
    out.page = layout.page;
    PageBuilder builder(*this, out);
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

void Report::print() {
    // Fonts and painting need the GUI application object.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("The report cannot print without the program's GUI application");
    if (layout.output.device == OutputSettings::Pdf) {
        if (layout.output.showPrintDialog && !requireUi("print dialog").printDialog(*this)) return;
        if (layout.output.textFileName.empty()) throw std::runtime_error("The report has no output file name");
        render().writePdf(layout.output.textFileName);
    } else {
        const ReportPages pages = render();
        requireUi("preview").preview(*this, pages);
    }
}

}  // namespace norva
