// The template file format: round trip, defaults where a value is not stored,
// and clear errors for files that are no template or hold bad values.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/report/Report.h"

namespace norva {
namespace {

using test::TempDir;
using test::writeFile;

// Builds a template in which the page, the pipeline, the output settings, six bands and elements
// of the field, line, system and image kinds differ from their defaults, so a round trip that
// drops or resets any of them fails the equality check.
ReportTemplate fullTemplate() {
    ReportTemplate t;
    // Each page value differs, so a value read back into the wrong member fails the comparison.
    t.page = {101.6, 152.4, 5, 6, 7, 8};
    t.dataPipeline = "DBQ1";
    // The device "PDF" differs from the default "Screen", so the loaded device must come from the
    // file.
    t.output = {"PDF", false, "/srv/reports/out.pdf", true, true, false};
    ReportBand title{ReportBand::Kind::Title, 12, "", {}};
    ReportElement label;
    // Characters beyond ASCII check that the text survives the file's encoding.
    label.text = "Orders \u00e9\u20ac";
    label.fontSize = 14;
    label.bold = true;
    label.align = ReportElement::Align::Center;
    title.elements.push_back(label);
    ReportElement line;
    line.kind = ReportElement::Kind::Line;
    line.y = 10;
    line.width = 80;
    line.height = 0;
    line.lineWidth = 0.5;
    title.elements.push_back(line);
    // The detail band names pipeline DBQ3, not the template's DBQ1, so the band's own pipeline
    // must be kept apart.
    ReportBand detail{ReportBand::Kind::Detail, 6, "DBQ3", {}};
    ReportElement field;
    field.kind = ReportElement::Kind::Field;
    field.pipeline = "DBQ3";
    field.field = "name";
    field.x = 20;
    field.align = ReportElement::Align::Right;
    field.fontFamily = "DejaVu Serif";
    field.italic = true;
    field.wordWrap = true;
    field.displayFormat = "#,##0.00";
    detail.elements.push_back(field);
    ReportElement page;
    page.kind = ReportElement::Kind::System;
    page.variable = "PageNofM";
    page.align = ReportElement::Align::Right;
    // Holds a copy of the same label used in the title band.
    ReportBand columns{ReportBand::Kind::ColumnHeader, 7, "", {label}};
    ReportElement image;
    image.kind = ReportElement::Kind::Image;
    // The explicit length of 11 keeps the embedded zero byte; building a QByteArray from the
    // pointer alone would stop at the first zero.
    image.imageData = QByteArray("\x89PNG\r\n\x1a\n\0\1\2", 11);
    detail.elements.push_back(image);
    t.bands = {
        {ReportBand::Kind::PageHeader, 5, "", {}},    title, columns, detail, {ReportBand::Kind::Summary, 4, "", {}},
        {ReportBand::Kind::PageFooter, 5, "", {page}}};
    return t;
}

TEST(ReportTemplate, RoundTripKeepsEveryValue) {
    const ReportTemplate t = fullTemplate();
    // The second argument is the file name shown in error messages; the template itself comes only
    // from the bytes.
    EXPECT_EQ(ReportTemplate::fromJson(t.toJson(), "x.rtm"), t);
}

TEST(ReportTemplate, SaveAndLoadThroughAFile) {
    TempDir dir;
    const std::string file = (dir / "orders.rtm").string();
    fullTemplate().save(file);
    EXPECT_EQ(ReportTemplate::load(file), fullTemplate());
    // Saving again replaces the file.
    ReportTemplate other;
    // Loading must give the plain default template, so nothing of the earlier full content may
    // remain in the file.
    other.save(file);
    EXPECT_EQ(ReportTemplate::load(file), other);
}

TEST(ReportTemplate, ValuesNotStoredTakeTheComponentDefaults) {
    // The format marker alone is the smallest file that is accepted.
    const ReportTemplate t = ReportTemplate::fromJson(R"({"format": "NorvaReportTemplate"})", "x.rtm");
    EXPECT_EQ(t.output.device, "Screen");
    EXPECT_TRUE(t.output.showPrintDialog);
    EXPECT_FALSE(t.output.allowPrintToFile);
    EXPECT_FALSE(t.output.backgroundPrinting);
    EXPECT_TRUE(t.output.showProgressWindow);
    EXPECT_EQ(t.output.textFileName, "");
    EXPECT_EQ(t.page, PageSetup{});
    EXPECT_TRUE(t.bands.empty());

    // Only some keys inside output and inside one band and element are given. Defaults must be
    // filled in key by key, not only when a whole section is missing.
    const ReportTemplate partial = ReportTemplate::fromJson(
        R"({"format": "NorvaReportTemplate", "output": {"device": "PDF"},
            "bands": [{"type": "detail", "elements": [{"type": "field", "pipeline": "DBQ1", "field": "a"}]}]})",
        "x.rtm");
    EXPECT_EQ(partial.output.device, "PDF");
    EXPECT_TRUE(partial.output.showPrintDialog);
    ASSERT_EQ(partial.bands.size(), 1u);
    // Compared with default-built values rather than numbers, so the test follows any change of
    // the defaults.
    EXPECT_EQ(partial.bands[0].height, ReportBand{}.height);
    EXPECT_EQ(partial.bands[0].elements[0].fontSize, ReportElement{}.fontSize);
    // Older templates store none of these: they print as before.
    const ReportElement& e = partial.bands[0].elements[0];
    EXPECT_EQ(e.fontFamily, "");
    EXPECT_FALSE(e.italic);
    EXPECT_FALSE(e.wordWrap);
    EXPECT_EQ(e.displayFormat, "");
}

TEST(ReportTemplate, FilesThatAreNoTemplateAreRefused) {
    // An empty file, plain text, a JSON object without the marker, a JSON array, a wrong marker
    // and binary bytes all give the same message with the path as given.
    for (const char* bytes : {"", "hello", "{}", "[1, 2]", R"({"format": "Other"})", "\x50\x4b\x03\x04zip"}) {
        SCOPED_TRACE(bytes);
        try {
            ReportTemplate::fromJson(bytes, "/app/orders.rtm");
            // Reached only when fromJson returns instead of throwing.
            ADD_FAILURE() << "accepted";
        } catch (const TemplateError& e) {
            // The text is compared in full here; the later tests look only for parts of it.
            EXPECT_STREQ(e.what(), "File \"/app/orders.rtm\" is not a report template");
        }
    }
}

// Bands and elements are counted from 1: a field in the first element of the second band is named
// "band 2: element 1".
TEST(ReportTemplate, BadValuesNameWhatIsWrong) {
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"("version": 2)", "template version 2 is newer than this program reads"},
        {R"("output": {"device": "Printer"})", "output: unknown device \"Printer\""},
        {R"("output": {"showPrintDialog": "no"})", "output: \"showPrintDialog\" is not true or false"},
        {R"("page": {"width": "wide"})", "page: \"width\" is not a number"},
        {R"("page": {"width": 20, "marginLeft": 10, "marginRight": 10})", "page: the margins leave no room"},
        {R"("bands": {})", "\"bands\" is not a list"},
        {R"("bands": [{"type": "group"}])", "band 1: \"type\" has the unknown value \"group\""},
        {R"("bands": [{}, {"elements": [{"type": "field", "field": "a"}]}])",
         "band 2: element 1: a field needs \"pipeline\" and \"field\""},
        {R"("bands": [{"elements": [{"type": "image", "image": "***"}]}])", "\"image\" is not base64 data"},
        {R"("bands": [{"height": -1}])", "band 1: \"height\" is out of range"},
        {R"("bands": [{"elements": [{"type": "system", "variable": "PageTotal"}]}])",
         "band 1: element 1: a system field needs a \"variable\" of PageNumber"},
        {R"("bands": [{"elements": [{"type": "system"}]}])", "a system field needs a \"variable\""},
        {R"("bands": [{"elements": [{"wordWrap": 1}]}])", "\"wordWrap\" is not true or false"},
        {R"("output": {"showProgressWindow": "off"})", "\"showProgressWindow\" is not true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Splices the case after the format marker, so "version": 2 becomes {"format":
        // "NorvaReportTemplate", "version": 2}.
        const std::string json = std::string(R"({"format": "NorvaReportTemplate", )") + c.json + "}";
        try {
            ReportTemplate::fromJson(QByteArray::fromStdString(json), "t.rtm");
            ADD_FAILURE() << "accepted";
        } catch (const TemplateError& e) {
            // Both the file prefix and the case's text must appear; the rest of the wording may
            // vary.
            EXPECT_NE(std::string(e.what()).find("Report template \"t.rtm\": "), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Page header, column heading and page footer print on every page: where they
// leave less than 10 mm of body, a band would be laid out over countless pages.
TEST(ReportTemplate, BandsOnEveryPageLeaveRoomForTheBody) {
    // On a 200 mm page with 10 mm margins the body is 180 mm. Bands of 60+60+50 leave exactly 10
    // mm and are accepted; a footer of 50.01 leaves 9.99 mm and is refused. Two page headers add
    // up to 175 mm, leaving 5 mm.
    const struct {
        const char* json;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {R"("bands": [{"type": "pageHeader", "height": 284.29999}, {"height": 20}])",
         "the page header (284.3 mm), column heading (0 mm) and page footer (0 mm) leave less than 10 mm of the "
         "284.3 mm between the page's margins for the other bands"},
        {R"("page": {"height": 200, "marginTop": 10, "marginBottom": 10},
            "bands": [{"type": "pageHeader", "height": 60}, {"type": "columnHeader", "height": 60},
                      {"type": "pageFooter", "height": 50.01}])",
         "the page header (60 mm), column heading (60 mm) and page footer (50.01 mm) leave less than 10 mm of the "
         "180 mm between"},
        {R"("page": {"height": 200, "marginTop": 10, "marginBottom": 10},
            "bands": [{"type": "pageHeader", "height": 90}, {"type": "pageHeader", "height": 85}])",
         "the page header (175 mm), column heading (0 mm) and page footer (0 mm) leave less than 10 mm"},
        {R"("page": {"height": 200, "marginTop": 10, "marginBottom": 10},
            "bands": [{"type": "pageHeader", "height": 60}, {"type": "columnHeader", "height": 60},
                      {"type": "pageFooter", "height": 50}])",
         nullptr},
        // Bands printed once may be as tall as they like: they go on over the pages.
        {R"("bands": [{"type": "title", "height": 5000}, {"height": 3000}, {"type": "summary", "height": 900}])",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string json = std::string(R"({"format": "NorvaReportTemplate", )") + c.json + "}";
        try {
            ReportTemplate::fromJson(QByteArray::fromStdString(json), "t.rtm");
            // A refused case does not get here. An accepted case that was meant to be refused
            // fails because its message is not nullptr.
            EXPECT_EQ(c.message, nullptr) << "accepted";
        } catch (const TemplateError& e) {
            // ASSERT returns from the whole test body, so an unexpected refusal also ends the
            // remaining cases.
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find("Report template \"t.rtm\": "), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(ReportTemplate, MissingOrUnwritableFilesRaise) {
    TempDir dir;
    // A missing file and a folder that does not exist both raise TemplateError, not another
    // exception type.
    EXPECT_THROW(ReportTemplate::load((dir / "none.rtm").string()), TemplateError);
    EXPECT_THROW(ReportTemplate().save((dir / "no/such/folder/t.rtm").string()), TemplateError);
}

TEST(Report, LoadingReplacesTheWholeLayout) {
    TempDir dir;
    const std::string file = (dir / "t.rtm").string();
    writeFile(file, R"({"format": "NorvaReportTemplate", "bands": [{"type": "title"}]})");
    // Starting from the full template shows that loading resets every band and setting the file
    // leaves out, rather than merging them into the old layout.
    Report report(fullTemplate(), {});
    report.templateFileName = file;
    report.loadFromFile();
    ReportTemplate expected;
    // A title band stored without a height takes the default band height.
    expected.bands = {{ReportBand::Kind::Title, ReportBand{}.height, "", {}}};
    EXPECT_EQ(report.layout, expected);
    EXPECT_EQ(report.templateFileName, file);

    writeFile(file, "not a template");
    // Only the exception is checked; the layout after a failed load is not.
    EXPECT_THROW(report.loadFromFile(), TemplateError);
}

TEST(Report, SaveWritesTheTemplateFileName) {
    TempDir dir;
    Report report(fullTemplate(), {});
    // With no templateFileName set, saving raises instead of writing.
    EXPECT_THROW(report.saveToFile(), TemplateError);  // no file name yet
    report.templateFileName = (dir / "new.rtm").string();
    report.saveToFile();
    EXPECT_EQ(ReportTemplate::load(report.templateFileName), fullTemplate());
}

}  // namespace
}  // namespace norva
