#include "platform/report/ReportDesigner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/report/Report.h"

namespace norva {
namespace {

const ReportBand::Kind kBandKinds[] = {ReportBand::Kind::PageHeader, ReportBand::Kind::Title,
                                       ReportBand::Kind::Detail, ReportBand::Kind::Summary,
                                       ReportBand::Kind::PageFooter};

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QDoubleSpinBox* ReportDesigner::spin(const char* name, double min, double max, double step) {
    auto* s = new QDoubleSpinBox(this);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setDecimals(2);
    s->setSingleStep(step);
    s->setSuffix(" mm");
    return s;
}

QComboBox* ReportDesigner::pipelineCombo(const char* name) {
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    c->setEditable(true);
    for (DataPipeline* p : report_.pipelines) c->addItem(qs(p->userName()));
    return c;
}

ReportDesigner::ReportDesigner(Report& report, QWidget* parent) : QDialog(parent), report_(report) {
    setObjectName("ReportDesigner");
    setWindowTitle(tr("Report Designer - %1").arg(qs(report.templateFileName)));
    setModal(true);
    resize(900, 600);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName("layoutTree");
    tree_->setHeaderLabel(tr("Bands and elements"));
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &ReportDesigner::treeSelectionChanged);

    auto* buttons = new QHBoxLayout;
    auto addButton = [&](const char* name, const QString& text, void (ReportDesigner::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    addButton("addBandButton", tr("Add band"), &ReportDesigner::addBand);
    addButton("addLabelButton", tr("Add label"), &ReportDesigner::addLabel);
    addButton("addFieldButton", tr("Add field"), &ReportDesigner::addField);
    addButton("addLineButton", tr("Add line"), &ReportDesigner::addLine);
    addButton("removeButton", tr("Remove"), &ReportDesigner::removeSelected);

    // Band editor.
    auto* bandPage = new QWidget(this);
    auto* bandForm = new QFormLayout(bandPage);
    bandKind_ = new QComboBox(this);
    bandKind_->setObjectName("bandKind");
    for (ReportBand::Kind k : kBandKinds) bandKind_->addItem(bandKindName(k));
    bandHeight_ = spin("bandHeight", 0, 1000);
    bandPipeline_ = pipelineCombo("bandPipeline");
    bandPipeline_->insertItem(0, QString());
    bandForm->addRow(tr("Band"), bandKind_);
    bandForm->addRow(tr("Height"), bandHeight_);
    bandForm->addRow(tr("Rows of (detail)"), bandPipeline_);
    connect(bandKind_, &QComboBox::currentIndexChanged, this, &ReportDesigner::storeBand);
    connect(bandHeight_, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::storeBand);
    connect(bandPipeline_, &QComboBox::currentTextChanged, this, &ReportDesigner::storeBand);

    // Element editor.
    auto* elementPage = new QWidget(this);
    auto* elementForm = new QFormLayout(elementPage);
    elementKind_ = new QLabel(this);
    elementKind_->setObjectName("elementKind");
    elementText_ = new QLineEdit(this);
    elementText_->setObjectName("elementText");
    elementPipeline_ = pipelineCombo("elementPipeline");
    elementField_ = new QLineEdit(this);
    elementField_->setObjectName("elementField");
    elementX_ = spin("elementX", -1000, 5000);
    elementY_ = spin("elementY", -1000, 5000);
    elementW_ = spin("elementWidth", 0, 5000);
    elementH_ = spin("elementHeight", 0, 5000);
    elementFontSize_ = new QDoubleSpinBox(this);
    elementFontSize_->setObjectName("elementFontSize");
    elementFontSize_->setRange(1, 500);
    elementFontSize_->setSuffix(" pt");
    elementBold_ = new QCheckBox(tr("Bold"), this);
    elementBold_->setObjectName("elementBold");
    elementAlign_ = new QComboBox(this);
    elementAlign_->setObjectName("elementAlign");
    elementAlign_->addItems({tr("Left"), tr("Center"), tr("Right")});
    elementForm->addRow(tr("Element"), elementKind_);
    elementForm->addRow(tr("Text"), elementText_);
    elementForm->addRow(tr("Pipeline"), elementPipeline_);
    elementForm->addRow(tr("Field"), elementField_);
    elementForm->addRow(tr("Left"), elementX_);
    elementForm->addRow(tr("Top"), elementY_);
    elementForm->addRow(tr("Width"), elementW_);
    elementForm->addRow(tr("Height"), elementH_);
    elementForm->addRow(tr("Font size"), elementFontSize_);
    elementForm->addRow(QString(), elementBold_);
    elementForm->addRow(tr("Alignment"), elementAlign_);
    connect(elementText_, &QLineEdit::textEdited, this, &ReportDesigner::storeElement);
    connect(elementPipeline_, &QComboBox::currentTextChanged, this, &ReportDesigner::storeElement);
    connect(elementField_, &QLineEdit::textEdited, this, &ReportDesigner::storeElement);
    for (QDoubleSpinBox* s : {elementX_, elementY_, elementW_, elementH_, elementFontSize_})
        connect(s, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::storeElement);
    connect(elementBold_, &QCheckBox::toggled, this, &ReportDesigner::storeElement);
    connect(elementAlign_, &QComboBox::currentIndexChanged, this, &ReportDesigner::storeElement);

    editors_ = new QStackedWidget(this);
    editors_->addWidget(new QLabel(tr("Select a band or an element."), this));
    editors_->addWidget(bandPage);
    editors_->addWidget(elementPage);

    // Page and output settings of the whole report.
    auto* reportBox = new QGroupBox(tr("Report"), this);
    auto* reportForm = new QFormLayout(reportBox);
    pageW_ = spin("pageWidth", 10, 5000);
    pageH_ = spin("pageHeight", 10, 5000);
    marginL_ = spin("marginLeft", 0, 1000);
    marginT_ = spin("marginTop", 0, 1000);
    marginR_ = spin("marginRight", 0, 1000);
    marginB_ = spin("marginBottom", 0, 1000);
    dataPipeline_ = pipelineCombo("dataPipeline");
    dataPipeline_->insertItem(0, QString());
    device_ = new QComboBox(this);
    device_->setObjectName("device");
    device_->addItems({OutputSettings::Screen, OutputSettings::Pdf});
    showPrintDialog_ = new QCheckBox(tr("Show print dialog"), this);
    showPrintDialog_->setObjectName("showPrintDialog");
    textFileName_ = new QLineEdit(this);
    textFileName_->setObjectName("textFileName");
    allowPrintToFile_ = new QCheckBox(tr("Allow print to file"), this);
    allowPrintToFile_->setObjectName("allowPrintToFile");
    backgroundPrinting_ = new QCheckBox(tr("Background printing"), this);
    backgroundPrinting_->setObjectName("backgroundPrinting");
    reportForm->addRow(tr("Page width"), pageW_);
    reportForm->addRow(tr("Page height"), pageH_);
    reportForm->addRow(tr("Margin left"), marginL_);
    reportForm->addRow(tr("Margin top"), marginT_);
    reportForm->addRow(tr("Margin right"), marginR_);
    reportForm->addRow(tr("Margin bottom"), marginB_);
    reportForm->addRow(tr("Data pipeline"), dataPipeline_);
    reportForm->addRow(tr("Device"), device_);
    reportForm->addRow(QString(), showPrintDialog_);
    reportForm->addRow(tr("Output file"), textFileName_);
    reportForm->addRow(QString(), allowPrintToFile_);
    reportForm->addRow(QString(), backgroundPrinting_);
    for (QDoubleSpinBox* s : {pageW_, pageH_, marginL_, marginT_, marginR_, marginB_})
        connect(s, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::storeReport);
    connect(dataPipeline_, &QComboBox::currentTextChanged, this, &ReportDesigner::storeReport);
    connect(device_, &QComboBox::currentIndexChanged, this, &ReportDesigner::storeReport);
    connect(textFileName_, &QLineEdit::textEdited, this, &ReportDesigner::storeReport);
    for (QCheckBox* c : {showPrintDialog_, allowPrintToFile_, backgroundPrinting_})
        connect(c, &QCheckBox::toggled, this, &ReportDesigner::storeReport);

    status_ = new QLabel(this);
    status_->setObjectName("status");
    auto* box = new QDialogButtonBox(this);
    QPushButton* saveButton = box->addButton(tr("Save"), QDialogButtonBox::ActionRole);
    saveButton->setObjectName("saveButton");
    saveButton->setEnabled(!report.templateFileName.empty());
    connect(saveButton, &QPushButton::clicked, this, &ReportDesigner::save);
    QPushButton* previewButton = box->addButton(tr("Preview"), QDialogButtonBox::ActionRole);
    previewButton->setObjectName("previewButton");
    previewButton->setEnabled(report.ui != nullptr);
    connect(previewButton, &QPushButton::clicked, this, &ReportDesigner::showPreview);
    QPushButton* closeButton = box->addButton(QDialogButtonBox::Close);
    closeButton->setObjectName("closeButton");
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* left = new QVBoxLayout;
    left->addWidget(tree_);
    left->addLayout(buttons);
    auto* right = new QVBoxLayout;
    right->addWidget(editors_);
    right->addWidget(reportBox);
    auto* main = new QHBoxLayout;
    main->addLayout(left, 1);
    main->addLayout(right, 1);
    auto* all = new QVBoxLayout(this);
    all->addLayout(main);
    all->addWidget(status_);
    all->addWidget(box);

    loadReportEditors();
    buildTree();
}

QString ReportDesigner::bandCaption(const ReportBand& band) const {
    QString text = bandKindName(band.kind);
    if (band.kind == ReportBand::Kind::Detail)
        text += " (" + qs(band.pipeline.empty() ? report_.layout.dataPipeline : band.pipeline) + ")";
    return text;
}

QString ReportDesigner::elementCaption(const ReportElement& e) const {
    switch (e.kind) {
    case ReportElement::Kind::Label: return "label: " + qs(e.text);
    case ReportElement::Kind::Field: return "field: " + qs(e.pipeline) + "." + qs(e.field);
    case ReportElement::Kind::Line: return "line";
    case ReportElement::Kind::Image: return "image";
    case ReportElement::Kind::System: return "system: " + qs(e.variable);
    }
    return {};
}

void ReportDesigner::buildTree() {
    loading_ = true;
    tree_->clear();
    const auto& bands = report_.layout.bands;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        auto* item = new QTreeWidgetItem(tree_, {bandCaption(bands[b])});
        item->setData(0, Qt::UserRole, QPoint(int(b), -1));
        for (std::size_t e = 0; e < bands[b].elements.size(); ++e) {
            auto* child = new QTreeWidgetItem(item, {elementCaption(bands[b].elements[e])});
            child->setData(0, Qt::UserRole, QPoint(int(b), int(e)));
        }
    }
    tree_->expandAll();
    loading_ = false;
    select(band_, element_);
}

void ReportDesigner::select(int band, int element) {
    const auto& bands = report_.layout.bands;
    if (band < 0 || band >= int(bands.size())) band = element = -1;
    if (band >= 0 && element >= int(bands[band].elements.size())) element = -1;
    band_ = band;
    element_ = element;
    QTreeWidgetItem* item = nullptr;
    if (band >= 0) {
        item = tree_->topLevelItem(band);
        if (item && element >= 0) item = item->child(element);
    }
    loading_ = true;
    tree_->setCurrentItem(item);
    loading_ = false;
    loadEditors();
}

void ReportDesigner::treeSelectionChanged() {
    if (loading_) return;
    QTreeWidgetItem* item = tree_->currentItem();
    const QPoint at = item ? item->data(0, Qt::UserRole).toPoint() : QPoint(-1, -1);
    band_ = at.x();
    element_ = at.y();
    loadEditors();
}

void ReportDesigner::loadEditors() {
    loading_ = true;
    if (band_ < 0) {
        editors_->setCurrentIndex(0);
    } else if (element_ < 0) {
        const ReportBand& b = report_.layout.bands[band_];
        bandKind_->setCurrentIndex(int(b.kind));
        bandHeight_->setValue(b.height);
        bandPipeline_->setCurrentText(qs(b.pipeline));
        bandPipeline_->setEnabled(b.kind == ReportBand::Kind::Detail);
        editors_->setCurrentIndex(1);
    } else {
        const ReportElement& e = report_.layout.bands[band_].elements[element_];
        const bool isText = e.kind == ReportElement::Kind::Label || e.kind == ReportElement::Kind::Field;
        elementKind_->setText(elementKindName(e.kind));
        elementText_->setText(qs(e.text));
        elementText_->setEnabled(e.kind == ReportElement::Kind::Label);
        elementPipeline_->setCurrentText(qs(e.pipeline));
        elementPipeline_->setEnabled(e.kind == ReportElement::Kind::Field);
        elementField_->setText(qs(e.field));
        elementField_->setEnabled(e.kind == ReportElement::Kind::Field);
        elementX_->setValue(e.x);
        elementY_->setValue(e.y);
        elementW_->setValue(e.width);
        elementH_->setValue(e.height);
        elementFontSize_->setValue(e.fontSize);
        elementBold_->setChecked(e.bold);
        elementAlign_->setCurrentIndex(int(e.align));
        for (QWidget* w : std::initializer_list<QWidget*>{elementFontSize_, elementBold_, elementAlign_})
            w->setEnabled(isText);
        editors_->setCurrentIndex(2);
    }
    loading_ = false;
}

void ReportDesigner::loadReportEditors() {
    loading_ = true;
    const ReportTemplate& t = report_.layout;
    pageW_->setValue(t.page.width);
    pageH_->setValue(t.page.height);
    marginL_->setValue(t.page.marginLeft);
    marginT_->setValue(t.page.marginTop);
    marginR_->setValue(t.page.marginRight);
    marginB_->setValue(t.page.marginBottom);
    dataPipeline_->setCurrentText(qs(t.dataPipeline));
    device_->setCurrentIndex(t.output.device == OutputSettings::Pdf ? 1 : 0);
    showPrintDialog_->setChecked(t.output.showPrintDialog);
    textFileName_->setText(qs(t.output.textFileName));
    allowPrintToFile_->setChecked(t.output.allowPrintToFile);
    backgroundPrinting_->setChecked(t.output.backgroundPrinting);
    loading_ = false;
}

void ReportDesigner::storeBand() {
    if (loading_ || band_ < 0 || element_ >= 0) return;
    ReportBand& b = report_.layout.bands[band_];
    b.kind = kBandKinds[std::max(0, bandKind_->currentIndex())];
    b.height = bandHeight_->value();
    b.pipeline = bandPipeline_->currentText().toStdString();
    bandPipeline_->setEnabled(b.kind == ReportBand::Kind::Detail);
    tree_->topLevelItem(band_)->setText(0, bandCaption(b));
}

void ReportDesigner::storeElement() {
    if (loading_ || band_ < 0 || element_ < 0) return;
    ReportElement& e = report_.layout.bands[band_].elements[element_];
    if (e.kind == ReportElement::Kind::Label) e.text = elementText_->text().toStdString();
    if (e.kind == ReportElement::Kind::Field) {
        e.pipeline = elementPipeline_->currentText().toStdString();
        e.field = elementField_->text().toStdString();
    }
    e.x = elementX_->value();
    e.y = elementY_->value();
    e.width = elementW_->value();
    e.height = elementH_->value();
    e.fontSize = elementFontSize_->value();
    e.bold = elementBold_->isChecked();
    e.align = static_cast<ReportElement::Align>(std::max(0, elementAlign_->currentIndex()));
    tree_->topLevelItem(band_)->child(element_)->setText(0, elementCaption(e));
}

void ReportDesigner::storeReport() {
    if (loading_) return;
    ReportTemplate& t = report_.layout;
    t.page.width = pageW_->value();
    t.page.height = pageH_->value();
    t.page.marginLeft = marginL_->value();
    t.page.marginTop = marginT_->value();
    t.page.marginRight = marginR_->value();
    t.page.marginBottom = marginB_->value();
    t.dataPipeline = dataPipeline_->currentText().toStdString();
    t.output.device = device_->currentIndex() == 1 ? OutputSettings::Pdf : OutputSettings::Screen;
    t.output.showPrintDialog = showPrintDialog_->isChecked();
    t.output.textFileName = textFileName_->text().toStdString();
    t.output.allowPrintToFile = allowPrintToFile_->isChecked();
    t.output.backgroundPrinting = backgroundPrinting_->isChecked();
}

void ReportDesigner::addBand() {
    ReportBand band;
    band.kind = ReportBand::Kind::Detail;
    band.height = 6;
    auto& bands = report_.layout.bands;
    // Below the selected band, or at the end.
    const int at = band_ >= 0 ? band_ + 1 : int(bands.size());
    bands.insert(bands.begin() + at, band);
    band_ = at;
    element_ = -1;
    buildTree();
}

void ReportDesigner::addElement(int kind) {
    if (band_ < 0) {
        status_->setText(tr("Select a band first."));
        return;
    }
    ReportElement e;
    e.kind = static_cast<ReportElement::Kind>(kind);
    auto& elements = report_.layout.bands[band_].elements;
    if (!elements.empty()) e.x = elements.back().x + elements.back().width + 2;
    switch (e.kind) {
    case ReportElement::Kind::Label: e.text = tr("Label").toStdString(); break;
    case ReportElement::Kind::Field:
        e.pipeline = report_.layout.dataPipeline.empty() ? "DBQ1" : report_.layout.dataPipeline;
        e.field = "field";
        break;
    case ReportElement::Kind::Line: e.height = 0; break;
    case ReportElement::Kind::Image: break;
    case ReportElement::Kind::System: e.variable = "PageNofM"; break;
    }
    elements.push_back(e);
    element_ = int(elements.size()) - 1;
    buildTree();
}

void ReportDesigner::addLabel() { addElement(int(ReportElement::Kind::Label)); }
void ReportDesigner::addField() { addElement(int(ReportElement::Kind::Field)); }
void ReportDesigner::addLine() { addElement(int(ReportElement::Kind::Line)); }

void ReportDesigner::removeSelected() {
    auto& bands = report_.layout.bands;
    if (band_ < 0) return;
    if (element_ >= 0) {
        auto& elements = bands[band_].elements;
        elements.erase(elements.begin() + element_);
        element_ = elements.empty() ? -1 : std::min(element_, int(elements.size()) - 1);
    } else {
        bands.erase(bands.begin() + band_);
        band_ = std::min(band_, int(bands.size()) - 1);
    }
    buildTree();
}

bool ReportDesigner::save() {
    try {
        report_.saveToFile();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
        return false;
    }
    status_->setText(tr("Saved to %1").arg(qs(report_.templateFileName)));
    return true;
}

void ReportDesigner::showPreview() {
    if (!report_.ui) return;
    try {
        const ReportPages pages = report_.render();
        report_.ui->preview(report_, pages);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
    }
}

}  // namespace norva
