/*
 * Converts a report template to and from JSON files and checks every value on the way in. fromJson
 * checks the format marker and the version, then reads the page, the output and the bands through
 * Reader objects, one per JSON object. Each reader carries the file name and a position prefix
 * such as "band 2: element 3: ", so any failure names where it happened. Absent members keep the
 * defaults of a default-constructed template. After reading, it checks that the margins and the
 * page header, column heading and footer leave room for a body. toJson writes the reverse through
 * the same name tables, so every name written is a name read back; load and save wrap both with
 * file access.
 */
#include "platform/report/ReportTemplate.h"

#include <algorithm>

#include "platform/report/DisplayFormat.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace norva {
namespace {

// The root "format" member must equal this exactly, or the file is rejected as no template at all.
constexpr const char* kFormat = "NorvaReportTemplate";
// Written into every file; reading refuses a higher version and accepts an equal, lower or missing
// one.
constexpr int kVersion = 1;

// Pairs a JSON name with an enum value cast to int, so one table serves both reading and writing.
struct Names {
    const char* name;
    int value;
};
// Order in these tables does not matter, because lookups search the whole table in both
// directions.
constexpr Names kBandKinds[] = {
    {"pageHeader", int(ReportBand::Kind::PageHeader)}, {"title", int(ReportBand::Kind::Title)},
    {"detail", int(ReportBand::Kind::Detail)},         {"summary", int(ReportBand::Kind::Summary)},
    {"pageFooter", int(ReportBand::Kind::PageFooter)}, {"columnHeader", int(ReportBand::Kind::ColumnHeader)}};
constexpr Names kElementKinds[] = {{"label", int(ReportElement::Kind::Label)},
                                   {"field", int(ReportElement::Kind::Field)},
                                   {"line", int(ReportElement::Kind::Line)},
                                   {"image", int(ReportElement::Kind::Image)},
                                   {"system", int(ReportElement::Kind::System)}};
constexpr Names kAligns[] = {{"left", int(ReportElement::Align::Left)},
                             {"center", int(ReportElement::Align::Center)},
                             {"right", int(ReportElement::Align::Right)}};

// The body a page keeps at least between its page header and column heading
// and its page footer: less would lay out a band over countless pages.
constexpr double kMinBodyRoom = 10;

// A length for a message: at most two decimals, no trailing zeros.
std::string millimetres(double mm) {
    // Traces: 12.5 gives "12.50", then "12.5 mm"; 10 gives "10.00", then "10.", then "10 mm"; 0
    // gives "0 mm".
    QString text = QString::number(mm, 'f', 2);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text.toStdString() + " mm";
}

// Linear search by value; a value missing from the table gives an empty name.
template <std::size_t N>
const char* nameOf(const Names (&table)[N], int value) {
    for (const auto& n : table)
        if (n.value == value) return n.name;
    return "";
}

// Reads the members of one JSON object; a member that is absent keeps the
// default already in the target, a member of the wrong type is an error.
class Reader {
public:
    // where is the position prefix ending in ": ", empty for the root object.
    Reader(const QJsonObject& object, std::string source, std::string where)
        : object_(object), source_(std::move(source)), where_(std::move(where)) {}

    // For example: Report template "a.rtm": band 2: element 1: "x" is not a number.
    [[noreturn]] void fail(const std::string& what) const {
        throw TemplateError("Report template \"" + source_ + "\": " + where_ + what);
    }
    bool has(const char* key) const { return object_.contains(QLatin1String(key)); }

    // Bounds are inclusive; on failure it throws before out is changed. For example, a fontSize of
    // 0.5 against the minimum of 1 fails as out of range. The default bounds allow plus or minus
    // one million.
    void number(const char* key, double& out, double min = -1e6, double max = 1e6) const {
        if (!has(key)) return;
        const QJsonValue v = object_.value(QLatin1String(key));
        if (!v.isDouble()) fail(std::string("\"") + key + "\" is not a number");
        const double d = v.toDouble();
        if (!(d >= min && d <= max)) fail(std::string("\"") + key + "\" is out of range");
        out = d;
    }
    void boolean(const char* key, bool& out) const {
        if (!has(key)) return;
        const QJsonValue v = object_.value(QLatin1String(key));
        if (!v.isBool()) fail(std::string("\"") + key + "\" is not true or false");
        out = v.toBool();
    }
    void text(const char* key, std::string& out) const {
        if (!has(key)) return;
        const QJsonValue v = object_.value(QLatin1String(key));
        if (!v.isString()) fail(std::string("\"") + key + "\" is not a text");
        out = v.toString().toStdString();
    }
    // Goes through text, so a value that is not a string fails as "is not a text". Names compare
    // exactly, case included.
    template <typename E, std::size_t N>
    void choice(const char* key, const Names (&table)[N], E& out) const {
        if (!has(key)) return;
        std::string name;
        text(key, name);
        for (const auto& n : table)
            if (name == n.name) {
                out = static_cast<E>(n.value);
                return;
            }
        fail(std::string("\"") + key + "\" has the unknown value \"" + name + "\"");
    }
    // An absent key gives an empty object or list. A missing "page" therefore keeps every page
    // default, and a missing "bands" gives a template without bands.
    QJsonObject object(const char* key) const {
        if (!has(key)) return {};
        const QJsonValue v = object_.value(QLatin1String(key));
        if (!v.isObject()) fail(std::string("\"") + key + "\" is not an object");
        return v.toObject();
    }
    QJsonArray array(const char* key) const {
        if (!has(key)) return {};
        const QJsonValue v = object_.value(QLatin1String(key));
        if (!v.isArray()) fail(std::string("\"") + key + "\" is not a list");
        return v.toArray();
    }
    const std::string& source() const { return source_; }
    const std::string& where() const { return where_; }

private:
    QJsonObject object_;
    std::string source_;
    std::string where_;
};

// The failure uses the parent's prefix, so a bad second band item reads "band is not an object",
// and a bad element item reads "band 2: element is not an object".
QJsonObject listItem(const Reader& parent, const QJsonValue& v, const std::string& what) {
    if (!v.isObject()) parent.fail(what + " is not an object");
    return v.toObject();
}

// Every member is read and range-checked whatever the kind, and the cross-checks below run only
// after all members are in. Because of that, the position of "type" inside the object does not
// matter.
ReportElement readElement(const Reader& r) {
    ReportElement e;
    r.choice("type", kElementKinds, e.kind);
    r.number("x", e.x);
    r.number("y", e.y);
    r.number("width", e.width, 0);
    r.number("height", e.height, 0);
    r.text("text", e.text);
    r.text("pipeline", e.pipeline);
    r.text("field", e.field);
    r.text("fontFamily", e.fontFamily);
    r.number("fontSize", e.fontSize, 1, 500);
    r.boolean("bold", e.bold);
    r.boolean("italic", e.italic);
    r.choice("align", kAligns, e.align);
    r.boolean("wordWrap", e.wordWrap);
    r.text("displayFormat", e.displayFormat);
    r.text("variable", e.variable);
    r.number("lineWidth", e.lineWidth, 0, 100);
    // Decoding aborts on any invalid base64, and the result tests false then, so broken image data
    // is an error rather than partial bytes.
    if (r.has("image")) {
        std::string base64;
        r.text("image", base64);
        auto decoded =
            QByteArray::fromBase64Encoding(QByteArray::fromStdString(base64), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) r.fail("\"image\" is not base64 data");
        e.imageData = *decoded;
    }
    if (e.kind == ReportElement::Kind::Field && (e.pipeline.empty() || e.field.empty()))
        r.fail("a field needs \"pipeline\" and \"field\"");
    // The display format is checked for every kind; a non-empty reason from displayFormatProblem
    // becomes the error text.
    if (const std::string problem = displayFormatProblem(e.displayFormat); !problem.empty())
        r.fail("\"displayFormat\": " + problem);
    if (e.kind == ReportElement::Kind::System) {
        const auto& names = systemVariableNames();
        if (std::find(names.begin(), names.end(), e.variable) == names.end())
            r.fail(
                "a system field needs a \"variable\" of PageNumber, PageCount, PageNofM, PrintDate, PrintTime "
                "or PrintDateTime, not \"" +
                e.variable + "\"");
    }
    return e;
}

ReportBand readBand(const Reader& r) {
    ReportBand b;
    r.choice("type", kBandKinds, b.kind);
    r.number("height", b.height, 0);
    r.text("pipeline", b.pipeline);
    const QJsonArray elements = r.array("elements");
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // Elements are numbered from 1 in messages, so the third element of band 2 reports "band
        // 2: element 3: ".
        const std::string where = r.where() + "element " + std::to_string(i + 1) + ": ";
        b.elements.push_back(readElement(Reader(listItem(r, elements[i], "element"), r.source(), where)));
    }
    return b;
}

// Only the members the element's kind uses are written. A Line's text or a Label's image, for
// example, is dropped and reads back as the default.
QJsonObject writeElement(const ReportElement& e) {
    QJsonObject o;
    o["type"] = elementKindName(e.kind);
    o["x"] = e.x;
    o["y"] = e.y;
    o["width"] = e.width;
    o["height"] = e.height;
    switch (e.kind) {
    case ReportElement::Kind::Label:
    case ReportElement::Kind::Field:
    case ReportElement::Kind::System:
        // The three text kinds share the font, alignment and wrap members; only the member naming
        // the content differs.
        if (e.kind == ReportElement::Kind::Label)
            o["text"] = QString::fromStdString(e.text);
        else if (e.kind == ReportElement::Kind::Field) {
            o["pipeline"] = QString::fromStdString(e.pipeline);
            o["field"] = QString::fromStdString(e.field);
            o["displayFormat"] = QString::fromStdString(e.displayFormat);
        } else
            o["variable"] = QString::fromStdString(e.variable);
        o["fontFamily"] = QString::fromStdString(e.fontFamily);
        o["fontSize"] = e.fontSize;
        o["bold"] = e.bold;
        o["italic"] = e.italic;
        o["align"] = nameOf(kAligns, int(e.align));
        o["wordWrap"] = e.wordWrap;
        break;
    case ReportElement::Kind::Line:
        o["lineWidth"] = e.lineWidth;
        break;
    case ReportElement::Kind::Image:
        o["image"] = QString::fromLatin1(e.imageData.toBase64());
        break;
    }
    return o;
}

}  // namespace

// Both return an empty name for a kind missing from its table.
const char* bandKindName(ReportBand::Kind kind) { return nameOf(kBandKinds, int(kind)); }
const char* elementKindName(ReportElement::Kind kind) { return nameOf(kElementKinds, int(kind)); }

// Built once on first use; readElement accepts a System variable only when it matches one of these
// names exactly.
const std::vector<std::string>& systemVariableNames() {
    static const std::vector<std::string> names{"PageNumber", "PageCount", "PageNofM",
                                                "PrintDate",  "PrintTime", "PrintDateTime"};
    return names;
}

// A band's pipeline is written only when it is set; an absent one reads back as empty, so the band
// comes back the same.
QByteArray ReportTemplate::toJson() const {
    QJsonObject root;
    root["format"] = kFormat;
    root["version"] = kVersion;
    root["page"] = QJsonObject{
        {"width", page.width},         {"height", page.height},           {"marginLeft", page.marginLeft},
        {"marginTop", page.marginTop}, {"marginRight", page.marginRight}, {"marginBottom", page.marginBottom}};
    root["dataPipeline"] = QString::fromStdString(dataPipeline);
    root["output"] = QJsonObject{{"device", QString::fromStdString(output.device)},
                                 {"showPrintDialog", output.showPrintDialog},
                                 {"textFileName", QString::fromStdString(output.textFileName)},
                                 {"allowPrintToFile", output.allowPrintToFile},
                                 {"backgroundPrinting", output.backgroundPrinting},
                                 {"showProgressWindow", output.showProgressWindow}};
    QJsonArray bandArray;
    for (const ReportBand& b : bands) {
        QJsonObject o;
        o["type"] = bandKindName(b.kind);
        o["height"] = b.height;
        if (!b.pipeline.empty()) o["pipeline"] = QString::fromStdString(b.pipeline);
        QJsonArray elementArray;
        for (const ReportElement& e : b.elements) elementArray.append(writeElement(e));
        o["elements"] = elementArray;
        bandArray.append(o);
    }
    root["bands"] = bandArray;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// A parse failure, a root that is not an object, and a missing or different format marker all give
// the same message naming the file.
ReportTemplate ReportTemplate::fromJson(const QByteArray& json, const std::string& source) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (doc.isNull() || !doc.isObject() || doc.object().value("format").toString() != kFormat)
        throw TemplateError("File \"" + source + "\" is not a report template");
    const Reader root(doc.object(), source, "");
    // An absent version counts as the current one; a non-numeric one fails as not a number, and
    // version 2 is refused as newer.
    double version = kVersion;
    root.number("version", version);
    if (version > kVersion)
        root.fail("template version " + std::to_string(int(version)) + " is newer than this program reads");

    ReportTemplate t;
    const Reader page(root.object("page"), source, "page: ");
    // Width and height must be 10 to 5000 mm; each margin must be 0 to 1000 mm.
    page.number("width", t.page.width, 10, 5000);
    page.number("height", t.page.height, 10, 5000);
    page.number("marginLeft", t.page.marginLeft, 0, 1000);
    page.number("marginTop", t.page.marginTop, 0, 1000);
    page.number("marginRight", t.page.marginRight, 0, 1000);
    page.number("marginBottom", t.page.marginBottom, 0, 1000);
    // For example, a width of 210 with margins of 100 and 110 fails, since 210 is not less than
    // 210.
    if (t.page.marginLeft + t.page.marginRight >= t.page.width ||
        t.page.marginTop + t.page.marginBottom >= t.page.height)
        page.fail("the margins leave no room on the page");
    root.text("dataPipeline", t.dataPipeline);

    const Reader output(root.object("output"), source, "output: ");
    output.text("device", t.output.device);
    // These compare string contents with exact case, so only "Screen" and "PDF" pass.
    if (t.output.device != OutputSettings::Screen && t.output.device != OutputSettings::Pdf)
        output.fail("unknown device \"" + t.output.device + "\"");
    output.boolean("showPrintDialog", t.output.showPrintDialog);
    output.text("textFileName", t.output.textFileName);
    output.boolean("allowPrintToFile", t.output.allowPrintToFile);
    output.boolean("backgroundPrinting", t.output.backgroundPrinting);
    output.boolean("showProgressWindow", t.output.showProgressWindow);

    const QJsonArray bands = root.array("bands");
    for (qsizetype i = 0; i < bands.size(); ++i) {
        const std::string where = "band " + std::to_string(i + 1) + ": ";
        t.bands.push_back(readBand(Reader(listItem(root, bands[i], "band"), source, where)));
    }
    // Several bands of one kind add their heights together.
    double header = 0, heading = 0, footer = 0;
    for (const ReportBand& b : t.bands) {
        if (b.kind == ReportBand::Kind::PageHeader) header += b.height;
        if (b.kind == ReportBand::Kind::ColumnHeader) heading += b.height;
        if (b.kind == ReportBand::Kind::PageFooter) footer += b.height;
    }
    // Worked example: A4 at 297 mm with 6.35 mm margins leaves a 284.3 mm body. A 20 mm header, 10
    // mm heading and 250 mm footer leave 4.3 mm, which is under 10 and fails.
    const double body = t.page.height - t.page.marginTop - t.page.marginBottom;
    if (body - header - heading - footer < kMinBodyRoom)
        root.fail("the page header (" + millimetres(header) + "), column heading (" + millimetres(heading) +
                  ") and page footer (" + millimetres(footer) + ") leave less than " + millimetres(kMinBodyRoom) +
                  " of the " + millimetres(body) + " between the page's margins for the other bands");
    return t;
}

ReportTemplate ReportTemplate::load(const std::string& fileName) {
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw TemplateError("Cannot open report template \"" + fileName + "\": " + file.errorString().toStdString());
    // The file name serves as the source in any error that fromJson raises.
    return fromJson(file.readAll(), fileName);
}

void ReportTemplate::save(const std::string& fileName) const {
    // Written beside and renamed over: a failed save leaves the old template whole.
    QSaveFile file(QString::fromStdString(fileName));
    // write returns a negative count on failure, and only commit replaces the target; any failing
    // step throws with the file's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(toJson()) < 0 || !file.commit())
        throw TemplateError("Cannot save report template \"" + fileName + "\": " + file.errorString().toStdString());
}

}  // namespace norva
