#pragma once
// The report layout as a template holds it: page, bands with their elements,
// and the output settings. Stored as JSON in ".rtm" files; all lengths in
// millimetres, font sizes in points, texts in UTF-8.
#include <stdexcept>
#include <string>
#include <vector>

#include <QByteArray>

namespace norva {

// A file that cannot be read as a template, or a template with a bad value.
class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ReportElement {
    // System: a value of the print itself (page number, page count, print date...).
    enum class Kind { Label, Field, Line, Image, System };
    enum class Align { Left, Center, Right };

    Kind kind = Kind::Label;
    // Position inside the band, from the band's top left corner at the left margin.
    double x = 0, y = 0, width = 40, height = 6;
    std::string text;        // Label: the text shown
    std::string pipeline;    // Field: pipeline by name ("DBQ1".."DBQ4")
    std::string field;       // Field: column of the pipeline's current row
    std::string fontFamily;  // empty: the component's default font
    double fontSize = 10;
    bool bold = false;
    bool italic = false;
    Align align = Align::Left;
    // Label/Field/System: break at word boundaries and let the band grow to fit,
    // across a page break where needed. Without it a text that does not fit is
    // cut at its box.
    bool wordWrap = false;
    // Field: "#,##0.00", "0.000" or a date/time pattern such as "dd.MM.yyyy HH:mm";
    // separators and names from the regional settings. Empty: the value's text.
    std::string displayFormat;
    // System: one of systemVariableNames().
    std::string variable;
    double lineWidth = 0.3;  // Line: stroke width; the line runs from (x,y) to (x+width,y+height)
    QByteArray imageData;    // Image: PNG or JPEG bytes, scaled into the rectangle

    bool operator==(const ReportElement&) const = default;
};

struct ReportBand {
    // PageHeader and PageFooter print on every page; Title once first; each
    // Detail once per row of its pipeline, in the bands' order; Summary once last;
    // ColumnHeader at the top of every page under the page header, above the rows.
    enum class Kind { PageHeader, Title, Detail, Summary, PageFooter, ColumnHeader };

    Kind kind = Kind::Detail;
    double height = 6;
    std::string pipeline;  // Detail: the pipeline whose rows it walks; empty: the main pipeline
    std::vector<ReportElement> elements;

    bool operator==(const ReportBand&) const = default;
};

struct PageSetup {
    double width = 210, height = 297;
    double marginLeft = 6.35, marginTop = 6.35, marginRight = 6.35, marginBottom = 6.35;

    bool operator==(const PageSetup&) const = default;
};

struct OutputSettings {
    static constexpr const char* Screen = "Screen";
    static constexpr const char* Pdf = "PDF";

    std::string device = Screen;  // "Screen": preview window; "PDF": file TextFileName
    bool showPrintDialog = true;
    std::string textFileName;
    bool allowPrintToFile = false;
    // Kept with the template; printing always ends before Print returns.
    bool backgroundPrinting = false;
    // A progress window with Cancel while a PDF file is written.
    bool showProgressWindow = true;

    bool operator==(const OutputSettings&) const = default;
};

// The whole report layout. A default-constructed one carries the component's
// own defaults, which apply wherever a template stores no value.
struct ReportTemplate {
    PageSetup page;
    std::string dataPipeline;  // main pipeline, walked by a Detail band that names none
    OutputSettings output;
    std::vector<ReportBand> bands;

    bool operator==(const ReportTemplate&) const = default;

    // The JSON text of a template file.
    QByteArray toJson() const;
    // Reads a template file's bytes; `source` names the file in errors.
    // Raises TemplateError when the bytes are no template or hold a bad value.
    static ReportTemplate fromJson(const QByteArray& json, const std::string& source);

    // File access; raise TemplateError with the file name and the reason.
    static ReportTemplate load(const std::string& fileName);
    void save(const std::string& fileName) const;
};

const char* bandKindName(ReportBand::Kind kind);
const char* elementKindName(ReportElement::Kind kind);
// The values a System element prints: "PageNumber", "PageCount", "PageNofM",
// "PrintDate", "PrintTime", "PrintDateTime".
const std::vector<std::string>& systemVariableNames();

}  // namespace norva
