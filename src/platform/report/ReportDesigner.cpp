/*
 * A modal dialog for editing a report's layout template. The operator works through a canvas that
 * draws and drags elements, a tree of bands and elements, property editors for the selected band
 * or element, and a page-and-output form. Every change builds a full copy of the layout and goes
 * through applyEdit onto a QUndoStack. The LayoutEdit's redo writes that copy into report_.layout
 * and calls layoutReplaced, which redraws the canvas and refreshes the tree and editors. While
 * editors are filled from the layout, loading_ is set so their change signals do not store edits
 * back. Saving checks pipeline names, that the file would load again and that bound columns exist;
 * closing with unsaved changes asks whether to save or discard.
 */
#include "platform/report/ReportDesigner.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include "platform/report/Report.h"
#include "platform/report/ReportCanvas.h"

namespace norva {
namespace {

// In the order the band editor offers them.
const ReportBand::Kind kBandKinds[] = {ReportBand::Kind::PageHeader,   ReportBand::Kind::Title,
                                       ReportBand::Kind::ColumnHeader, ReportBand::Kind::Detail,
                                       ReportBand::Kind::Summary,      ReportBand::Kind::PageFooter};
// Templates bind to the report's pipelines by these names only.
const char* const kPipelineNames[] = {"DBQ1", "DBQ2", "DBQ3", "DBQ4"};

// Undo ids of edits that join while the operator types in one editor.
enum MergeId { BandEditor = 1, ElementEditor, ReportEditor };

// QString::fromStdString reads the bytes as UTF-8.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Exact, case-sensitive comparison with the four names; an empty name is never a pipeline name.
bool isPipelineName(const std::string& name) {
    return std::any_of(std::begin(kPipelineNames), std::end(kPipelineNames), [&](const char* n) { return name == n; });
}

// The kinds that carry font, size, bold, italic, alignment and word wrap; Line and Image do not,
// and the editors disable those fields for them.
bool isText(ReportElement::Kind k) {
    return k == ReportElement::Kind::Label || k == ReportElement::Kind::Field || k == ReportElement::Kind::System;
}

// The columns of the report's own pipelines: an open dataset's are known, and
// running the query opens a closed one.
class DatasetColumns : public PipelineColumns {
public:
    // The report is held by reference, so it must outlive this object; the designer owns it
    // through datasetColumns_.
    explicit DatasetColumns(Report& report) : report_(report) {}
    // std::nullopt means the columns are not known: the pipeline is missing or its dataset is not
    // open. An open dataset always yields a vector, so callers can tell "not known" from a known
    // list.
    std::optional<std::vector<std::string>> known(const std::string& pipeline) const override {
        const DataPipeline* p = report_.findPipeline(pipeline);
        if (!p || !p->dataset().active()) return std::nullopt;
        return p->dataset().fieldNames();
    }
    // A missing pipeline throws, like any failure inside ready(); loadFields catches
    // std::exception and shows the message under the field list.
    std::vector<std::string> run(const std::string& pipeline) override {
        const DataPipeline* p = report_.findPipeline(pipeline);
        if (!p) throw std::runtime_error("The report has no pipeline " + pipeline);
        return p->ready().fieldNames();
    }

private:
    Report& report_;
};

}  // namespace

// One step of the undo history: the whole layout before and after, and the
// selection to show with each. Layouts are small, so a copy is the simplest
// record that cannot miss a member.
class LayoutEdit : public QUndoCommand {
public:
    // QUndoStack::push calls redo at once. refreshEditors therefore decides only whether that
    // first redo rebuilds the tree and editors; every later redo and every undo rebuilds them.
    LayoutEdit(ReportDesigner& designer, Report& report, const QString& text, ReportTemplate before,
               ReportTemplate after, int mergeId, QPoint selBefore, QPoint selAfter, bool refreshEditors)
        : QUndoCommand(text),
          designer_(designer),
          report_(report),
          before_(std::move(before)),
          after_(std::move(after)),
          mergeId_(mergeId),
          selBefore_(selBefore),
          selAfter_(selAfter),
          refreshFirst_(refreshEditors) {}

    // QUndoStack tries to merge only consecutive commands with the same id other than -1. Adds,
    // deletes and canvas drags pass -1, so each is its own step; the editor ids let typing in one
    // editor collapse into one step.
    int id() const override { return mergeId_; }
    // The cast holds because only LayoutEdits are pushed with these ids. A merge happens only when
    // the new edit starts from the selection this one ended on. Example: two edits to the text of
    // element (0,2) merge, and one undo restores the text from before both. After the operator
    // selects element (0,3) and edits it, the selections differ and a new step begins. The merged
    // command keeps its own before_ and selBefore_.
    bool mergeWith(const QUndoCommand* other) override {
        auto* o = static_cast<const LayoutEdit*>(other);
        if (o->selBefore_ != selAfter_) return false;
        after_ = o->after_;
        selAfter_ = o->selAfter_;
        return true;
    }
    // The restored layout may differ in shape from the current one, so the tree and editors are
    // always rebuilt.
    void undo() override { show(before_, selBefore_, true); }
    // The first redo runs inside push, while the editor the operator is typing in already shows
    // the new value. Rebuilding it then could reset the field, so refreshFirst_ decides; later
    // redos come from Redo and always rebuild.
    void redo() override {
        show(after_, selAfter_, first_ ? refreshFirst_ : true);
        first_ = false;
    }

private:
    // The canvas holds a reference to report_.layout, so the layout is assigned in place and not
    // replaced by another object. The selection is set before layoutReplaced, so buildTree and
    // select see it; select drops an index the layout no longer has.
    void show(const ReportTemplate& layout, QPoint selection, bool refreshEditors) {
        report_.layout = layout;
        designer_.band_ = selection.x();
        designer_.element_ = selection.y();
        designer_.layoutReplaced(refreshEditors);
    }

    ReportDesigner& designer_;
    Report& report_;
    ReportTemplate before_, after_;
    int mergeId_;
    QPoint selBefore_, selAfter_;
    bool refreshFirst_;
    // True until the first redo, which is the one run by push.
    bool first_ = true;
};

// With keyboard tracking off, valueChanged fires only when a typed number is committed (Return,
// focus loss or the arrows), not on each keystroke. Each number is then one edit, not one per
// digit.
QDoubleSpinBox* ReportDesigner::spin(const char* name, double min, double max, double step) {
    auto* s = new QDoubleSpinBox(this);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setDecimals(2);
    s->setSingleStep(step);
    s->setSuffix(" mm");
    s->setKeyboardTracking(false);
    return s;
}

// withEmpty adds a blank first item, meaning no pipeline. For a detail band, blank means it uses
// the report's data pipeline, as bandCaption shows.
QComboBox* ReportDesigner::pipelineCombo(const char* name, bool withEmpty) {
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    if (withEmpty) c->addItem(QString());
    for (const char* p : kPipelineNames) c->addItem(p);
    return c;
}

// Shows `text` in a combo box that offers a fixed list; a value outside the
// list (from a template written elsewhere) is shown as it is, and saving then
// says what is wrong with it.
void ReportDesigner::setComboText(QComboBox* combo, const QString& text) {
    // findText matches exactly. An added item stays in the combo, so it is offered again later.
    int at = combo->findText(text);
    if (at < 0) {
        combo->addItem(text);
        at = combo->count() - 1;
    }
    combo->setCurrentIndex(at);
}

// savedLayout_ keeps the layout as opened, which Discard on close puts back. columns_ is the
// report's designerColumns when it has one, else the dataset-based lister owned here.
ReportDesigner::ReportDesigner(Report& report, QWidget* parent)
    : QDialog(parent),
      report_(report),
      savedLayout_(report.layout),
      datasetColumns_(std::make_unique<DatasetColumns>(report)),
      columns_(report.designerColumns ? report.designerColumns : datasetColumns_.get()) {
    setObjectName("ReportDesigner");
    setWindowTitle(tr("Report Designer - %1").arg(qs(report.templateFileName)));
    setModal(true);
    resize(1280, 820);

    undo_ = new QUndoStack(this);
    // The actions follow the stack's enablement and text. Added to the dialog with addAction,
    // their shortcuts work wherever focus is in the dialog.
    QAction* undoAction = undo_->createUndoAction(this, tr("Undo"));
    undoAction->setObjectName("undoAction");
    undoAction->setShortcut(QKeySequence::Undo);
    QAction* redoAction = undo_->createRedoAction(this, tr("Redo"));
    redoAction->setObjectName("redoAction");
    // Redo has two shortcuts, Ctrl+Shift+Z and Ctrl+Y.
    redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    addAction(undoAction);
    addAction(redoAction);

    // The canvas only reads report_.layout through its reference and redraws when layoutChanged is
    // called, as at the end of this constructor and in layoutReplaced.
    canvas_ = new ReportCanvas(report_.layout, this);
    // Selections made on the canvas go through select, so the tree and the editors follow.
    connect(canvas_, &ReportCanvas::selected, this, [this](int b, int e) { select(b, e); });
    connect(canvas_, &ReportCanvas::geometryEdited, this, &ReportDesigner::canvasGeometryEdited);
    connect(canvas_, &ReportCanvas::deleteRequested, this, &ReportDesigner::removeSelected);
    // at() throws for a band index the layout lacks instead of writing outside it. With no merge
    // id given here, each finished drag is its own undo step.
    connect(canvas_, &ReportCanvas::bandHeightEdited, this, [this](int band, double mm) {
        ReportTemplate after = report_.layout;
        after.bands.at(band).height = mm;
        applyEdit(tr("Band height"), after);
    });
    // canvasScroll_ is kept for eventFilter, which watches this scroll area's viewport.
    auto* canvasScroll = canvasScroll_ = new QScrollArea(this);
    canvasScroll->setObjectName("canvasScroll");
    canvasScroll->setWidget(canvas_);
    canvasScroll->setBackgroundRole(QPalette::Mid);
    // The page is scaled to the width the canvas has.
    canvasScroll->viewport()->installEventFilter(this);

    // Each item stores QPoint(band, element) in Qt::UserRole, with element -1 for a band.
    // treeSelectionChanged reads it back.
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("layoutTree");
    tree_->setHeaderLabel(tr("Bands and elements"));
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &ReportDesigner::treeSelectionChanged);
    // Delete in the tree as on the canvas.
    auto* deleteInTree = new QShortcut(QKeySequence::Delete, tree_, nullptr, nullptr, Qt::WidgetShortcut);
    // The shortcut is WidgetShortcut, so Delete removes the selection only while the tree has
    // focus and leaves Delete in text editors alone.
    connect(deleteInTree, &QShortcut::activated, this, &ReportDesigner::removeSelected);

    auto* buttons = new QHBoxLayout;
    // autoDefault is off, so Return in an editor never clicks one of these buttons. slot may be a
    // member function or a lambda.
    auto addButton = [&](const char* name, const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    addButton("addBandButton", tr("Add band"), &ReportDesigner::addBand);
    addButton("addLabelButton", tr("Add label"), &ReportDesigner::addLabel);
    addButton("addFieldButton", tr("Add field"), &ReportDesigner::addField);
    addButton("addSystemButton", tr("Add system field"), &ReportDesigner::addSystemField);
    addButton("addLineButton", tr("Add line"), &ReportDesigner::addLine);
    addButton("removeButton", tr("Delete"), &ReportDesigner::removeSelected);
    // The undo and redo buttons start disabled. The stack's canUndoChanged and canRedoChanged
    // signals keep them in step afterwards.
    QPushButton* undoButton = addButton("undoButton", tr("Undo"), [this] { undo_->undo(); });
    QPushButton* redoButton = addButton("redoButton", tr("Redo"), [this] { undo_->redo(); });
    undoButton->setEnabled(false);
    redoButton->setEnabled(false);
    connect(undo_, &QUndoStack::canUndoChanged, undoButton, &QWidget::setEnabled);
    connect(undo_, &QUndoStack::canRedoChanged, redoButton, &QWidget::setEnabled);
    buttons->addStretch();

    // Field list: the columns of one pipeline.
    auto* fieldsBox = new QGroupBox(tr("Fields"), this);
    auto* fieldsLayout = new QVBoxLayout(fieldsBox);
    // The field list starts on the layout's data pipeline, or DBQ1 when there is none. Its signal
    // is connected below, so this does not list fields yet; the constructor's last step does.
    fieldPipeline_ = pipelineCombo("fieldPipeline", false);
    setComboText(fieldPipeline_, qs(report.layout.dataPipeline.empty() ? "DBQ1" : report.layout.dataPipeline));
    auto* runQuery = new QPushButton(tr("Run query"), this);
    runQuery->setObjectName("runQueryButton");
    runQuery->setAutoDefault(false);
    fieldList_ = new QListWidget(this);
    fieldList_->setObjectName("fieldList");
    fieldListStatus_ = new QLabel(this);
    fieldListStatus_->setObjectName("fieldListStatus");
    fieldListStatus_->setWordWrap(true);
    fieldsLayout->addWidget(fieldPipeline_);
    fieldsLayout->addWidget(runQuery);
    fieldsLayout->addWidget(fieldList_, 1);
    fieldsLayout->addWidget(fieldListStatus_);
    // Choosing a pipeline lists only columns already known. Run query runs the pipeline's query
    // and lists what it returns.
    connect(fieldPipeline_, &QComboBox::currentIndexChanged, this, [this] { loadFields(false); });
    connect(runQuery, &QPushButton::clicked, this, [this] { loadFields(true); });
    // addField takes the list's current item as the column, which a double-click makes current.
    connect(fieldList_, &QListWidget::itemDoubleClicked, this, &ReportDesigner::addField);

    // Band editor.
    auto* bandPage = new QWidget(this);
    auto* bandForm = new QFormLayout(bandPage);
    bandKind_ = new QComboBox(this);
    bandKind_->setObjectName("bandKind");
    // Combo index i stands for kBandKinds[i]; loadEditors and storeBand convert through that
    // array.
    for (ReportBand::Kind k : kBandKinds) bandKind_->addItem(bandKindName(k));
    bandHeight_ = spin("bandHeight", 0, 1000);
    bandPipeline_ = pipelineCombo("bandPipeline", true);
    bandForm->addRow(tr("Band"), bandKind_);
    bandForm->addRow(tr("Height"), bandHeight_);
    bandForm->addRow(tr("Rows of (detail)"), bandPipeline_);
    connect(bandKind_, &QComboBox::currentIndexChanged, this, &ReportDesigner::storeBand);
    connect(bandHeight_, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::storeBand);
    connect(bandPipeline_, &QComboBox::currentIndexChanged, this, &ReportDesigner::storeBand);

    // Element editor.
    auto* elementPage = new QWidget(this);
    auto* elementForm = new QFormLayout(elementPage);
    elementKind_ = new QLabel(this);
    elementKind_->setObjectName("elementKind");
    elementText_ = new QLineEdit(this);
    elementText_->setObjectName("elementText");
    elementPipeline_ = pipelineCombo("elementPipeline", false);
    elementField_ = new QLineEdit(this);
    elementField_->setObjectName("elementField");
    elementDisplayFormat_ = new QLineEdit(this);
    elementDisplayFormat_->setObjectName("elementDisplayFormat");
    elementDisplayFormat_->setPlaceholderText("#,##0.00   dd.MM.yyyy HH:mm");
    elementVariable_ = new QComboBox(this);
    elementVariable_->setObjectName("elementVariable");
    for (const std::string& v : systemVariableNames()) elementVariable_->addItem(qs(v));
    elementX_ = spin("elementX", -1000, 5000);
    elementY_ = spin("elementY", -1000, 5000);
    elementW_ = spin("elementWidth", 0, 5000);
    elementH_ = spin("elementHeight", 0, 5000);
    elementFontFamily_ = new QComboBox(this);
    elementFontFamily_->setObjectName("elementFontFamily");
    // "(default)" carries an empty string as data. storeElement stores currentData, so the layout
    // gets an empty family for it, never the translated label.
    elementFontFamily_->addItem(tr("(default)"), QString());
    for (const QString& family : QFontDatabase::families()) elementFontFamily_->addItem(family, family);
    elementFontSize_ = new QDoubleSpinBox(this);
    elementFontSize_->setObjectName("elementFontSize");
    // Font size is in points, so it is built here and not with the millimetre spin().
    elementFontSize_->setRange(1, 500);
    elementFontSize_->setSuffix(" pt");
    elementFontSize_->setKeyboardTracking(false);
    elementBold_ = new QCheckBox(tr("Bold"), this);
    elementBold_->setObjectName("elementBold");
    elementItalic_ = new QCheckBox(tr("Italic"), this);
    elementItalic_->setObjectName("elementItalic");
    elementWordWrap_ = new QCheckBox(tr("Word wrap (the band grows to fit)"), this);
    elementWordWrap_->setObjectName("elementWordWrap");
    elementAlign_ = new QComboBox(this);
    elementAlign_->setObjectName("elementAlign");
    // The index is cast to and from ReportElement::Align, so these items follow that enum's order.
    elementAlign_->addItems({tr("Left"), tr("Center"), tr("Right")});
    elementLineWidth_ = spin("elementLineWidth", 0, 100, 0.1);
    elementForm->addRow(tr("Element"), elementKind_);
    elementForm->addRow(tr("Text"), elementText_);
    elementForm->addRow(tr("Pipeline"), elementPipeline_);
    elementForm->addRow(tr("Field"), elementField_);
    elementForm->addRow(tr("Display format"), elementDisplayFormat_);
    elementForm->addRow(tr("System value"), elementVariable_);
    elementForm->addRow(tr("Left"), elementX_);
    elementForm->addRow(tr("Top"), elementY_);
    elementForm->addRow(tr("Width"), elementW_);
    elementForm->addRow(tr("Height"), elementH_);
    elementForm->addRow(tr("Font"), elementFontFamily_);
    elementForm->addRow(tr("Font size"), elementFontSize_);
    auto* style = new QHBoxLayout;
    style->addWidget(elementBold_);
    style->addWidget(elementItalic_);
    elementForm->addRow(QString(), style);
    elementForm->addRow(tr("Alignment"), elementAlign_);
    elementForm->addRow(QString(), elementWordWrap_);
    elementForm->addRow(tr("Line width"), elementLineWidth_);
    // textEdited fires only for the operator's typing, not for setText. Filling these fields from
    // the layout therefore never stores anything; the other editors rely on loading_ for that.
    for (QLineEdit* l : {elementText_, elementField_, elementDisplayFormat_})
        connect(l, &QLineEdit::textEdited, this, &ReportDesigner::storeElement);
    for (QComboBox* c : {elementPipeline_, elementVariable_, elementFontFamily_, elementAlign_})
        connect(c, &QComboBox::currentIndexChanged, this, &ReportDesigner::storeElement);
    for (QDoubleSpinBox* s : {elementX_, elementY_, elementW_, elementH_, elementFontSize_, elementLineWidth_})
        connect(s, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::storeElement);
    for (QCheckBox* c : {elementBold_, elementItalic_, elementWordWrap_})
        connect(c, &QCheckBox::toggled, this, &ReportDesigner::storeElement);

    // Page 0 is the placeholder, page 1 the band editor and page 2 the element editor; loadEditors
    // switches by these indexes.
    editors_ = new QStackedWidget(this);
    editors_->addWidget(new QLabel(tr("Select a band or an element."), this));
    editors_->addWidget(bandPage);
    editors_->addWidget(elementPage);

    // Page and output settings of the whole report.
    auto* reportPage = new QWidget(this);
    auto* reportForm = new QFormLayout(reportPage);
    pageW_ = spin("pageWidth", 10, 5000);
    pageH_ = spin("pageHeight", 10, 5000);
    marginL_ = spin("marginLeft", 0, 1000);
    marginT_ = spin("marginTop", 0, 1000);
    marginR_ = spin("marginRight", 0, 1000);
    marginB_ = spin("marginBottom", 0, 1000);
    dataPipeline_ = pipelineCombo("dataPipeline", true);
    device_ = new QComboBox(this);
    device_->setObjectName("device");
    // Index 0 is Screen and index 1 is Pdf; loadReportEditors and storeReport use this order.
    device_->addItems({OutputSettings::Screen, OutputSettings::Pdf});
    showPrintDialog_ = new QCheckBox(tr("Show print dialog"), this);
    showPrintDialog_->setObjectName("showPrintDialog");
    textFileName_ = new QLineEdit(this);
    textFileName_->setObjectName("textFileName");
    allowPrintToFile_ = new QCheckBox(tr("Allow print to file"), this);
    allowPrintToFile_->setObjectName("allowPrintToFile");
    backgroundPrinting_ = new QCheckBox(tr("Background printing"), this);
    backgroundPrinting_->setObjectName("backgroundPrinting");
    showProgressWindow_ = new QCheckBox(tr("Show progress window"), this);
    showProgressWindow_->setObjectName("showProgressWindow");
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
    reportForm->addRow(QString(), showProgressWindow_);
    for (QDoubleSpinBox* s : {pageW_, pageH_, marginL_, marginT_, marginR_, marginB_})
        connect(s, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::storeReport);
    for (QComboBox* c : {dataPipeline_, device_})
        connect(c, &QComboBox::currentIndexChanged, this, &ReportDesigner::storeReport);
    connect(textFileName_, &QLineEdit::textEdited, this, &ReportDesigner::storeReport);
    for (QCheckBox* c : {showPrintDialog_, allowPrintToFile_, backgroundPrinting_, showProgressWindow_})
        connect(c, &QCheckBox::toggled, this, &ReportDesigner::storeReport);

    auto* layoutPage = new QWidget(this);
    auto* layoutColumn = new QVBoxLayout(layoutPage);
    layoutColumn->setContentsMargins(0, 0, 0, 0);
    layoutColumn->addWidget(tree_, 1);
    layoutColumn->addWidget(editors_);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("propertyTabs");
    tabs->addTab(layoutPage, tr("Layout"));
    tabs->addTab(reportPage, tr("Page and output"));

    status_ = new QLabel(this);
    status_->setObjectName("status");
    status_->setWordWrap(true);
    auto* box = new QDialogButtonBox(this);
    // ActionRole buttons do not close the dialog. Save needs a template file name, and Preview
    // needs report.ui.
    QPushButton* saveButton = box->addButton(tr("Save"), QDialogButtonBox::ActionRole);
    saveButton->setObjectName("saveButton");
    saveButton->setEnabled(!report.templateFileName.empty());
    connect(saveButton, &QPushButton::clicked, this, &ReportDesigner::save);
    QPushButton* previewButton = box->addButton(tr("Preview"), QDialogButtonBox::ActionRole);
    previewButton->setObjectName("previewButton");
    previewButton->setEnabled(report.ui != nullptr);
    connect(previewButton, &QPushButton::clicked, this, &ReportDesigner::showPreview);
    // Close emits rejected, which reaches the reject override below, as Escape does. Unsaved
    // changes are asked about there.
    QPushButton* closeButton = box->addButton(QDialogButtonBox::Close);
    closeButton->setObjectName("closeButton");
    connect(box, &QDialogButtonBox::rejected, this, &ReportDesigner::reject);
    // Return confirms a typed value; it neither saves nor closes.
    for (QAbstractButton* b : box->buttons())
        if (auto* p = qobject_cast<QPushButton*>(b)) p->setAutoDefault(false);

    auto* split = new QSplitter(this);
    split->addWidget(fieldsBox);
    split->addWidget(canvasScroll);
    split->addWidget(tabs);
    // The canvas column takes the extra width when the dialog grows.
    split->setStretchFactor(1, 1);
    split->setSizes({170, 790, 320});
    auto* all = new QVBoxLayout(this);
    all->addLayout(buttons);
    all->addWidget(split, 1);
    all->addWidget(status_);
    all->addWidget(box);

    // This order matters. The page form is filled first. buildTree then calls select, which fills
    // the band or element editor. After that the canvas is drawn and the fields of the field-list
    // pipeline are listed.
    loadReportEditors();
    buildTree();
    canvas_->layoutChanged();
    loadFields(false);
}

// When the viewport resizes, the page is fitted to the viewport width less a vertical scroll bar's
// width, so it fits whether or not the bar shows. Example: an 800 px viewport and a 15 px bar give
// fitWidth(785).
bool ReportDesigner::eventFilter(QObject* watched, QEvent* event) {
    if (canvasScroll_ && watched == canvasScroll_->viewport() && event->type() == QEvent::Resize)
        canvas_->fitWidth(canvasScroll_->viewport()->width() - canvasScroll_->verticalScrollBar()->sizeHint().width());
    return QDialog::eventFilter(watched, event);
}

// Only the undo stack decides this: undoing back to the index marked clean by save counts as
// unmodified.
bool ReportDesigner::isModified() const { return !undo_->isClean(); }

// A detail band shows its own pipeline, or the report's data pipeline when its own is blank. For a
// blank band pipeline with data pipeline DBQ2, the caption is its kind name followed by " (DBQ2)".
QString ReportDesigner::bandCaption(const ReportBand& band) const {
    QString text = bandKindName(band.kind);
    if (band.kind == ReportBand::Kind::Detail)
        text += " (" + qs(band.pipeline.empty() ? report_.layout.dataPipeline : band.pipeline) + ")";
    return text;
}

QString ReportDesigner::elementCaption(const ReportElement& e) const {
    switch (e.kind) {
    case ReportElement::Kind::Label:
        return "label: " + qs(e.text);
    case ReportElement::Kind::Field:
        return "field: " + qs(e.pipeline) + "." + qs(e.field);
    case ReportElement::Kind::Line:
        return "line";
    case ReportElement::Kind::Image:
        return "image";
    case ReportElement::Kind::System:
        return "system: " + qs(e.variable);
    }
    // A kind outside the switch gets an empty caption.
    return {};
}

// loading_ stops itemSelectionChanged during clear and rebuild from changing the selection. The
// closing select reapplies band_ and element_ and drops indexes the new layout lacks.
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

// An out-of-range band selects nothing; an out-of-range element selects its band. Example: band 2
// has three elements, and select(2, 5) leaves (2, -1). loading_ around setCurrentItem stops
// treeSelectionChanged from running again for this change.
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
    canvas_->setSelection(band_, element_);
    loadEditors();
}

// Runs for the operator's clicks in the tree; with no current item it selects nothing.
void ReportDesigner::treeSelectionChanged() {
    if (loading_) return;
    QTreeWidgetItem* item = tree_->currentItem();
    const QPoint at = item ? item->data(0, Qt::UserRole).toPoint() : QPoint(-1, -1);
    band_ = at.x();
    element_ = at.y();
    canvas_->setSelection(band_, element_);
    loadEditors();
}

// loading_ is set while the editors are filled, so their valueChanged and currentIndexChanged
// signals do not reach storeBand, storeElement or storeReport. Fields that do not apply to the
// element's kind are filled but disabled.
void ReportDesigner::loadEditors() {
    loading_ = true;
    if (band_ < 0) {
        editors_->setCurrentIndex(0);
    } else if (element_ < 0) {
        const ReportBand& b = report_.layout.bands[band_];
        bandKind_->setCurrentIndex(
            int(std::find(std::begin(kBandKinds), std::end(kBandKinds), b.kind) - std::begin(kBandKinds)));
        bandHeight_->setValue(b.height);
        setComboText(bandPipeline_, qs(b.pipeline));
        bandPipeline_->setEnabled(b.kind == ReportBand::Kind::Detail);
        editors_->setCurrentIndex(1);
    } else {
        const ReportElement& e = report_.layout.bands[band_].elements[element_];
        using K = ReportElement::Kind;
        elementKind_->setText(elementKindName(e.kind));
        elementText_->setText(qs(e.text));
        elementText_->setEnabled(e.kind == K::Label);
        setComboText(elementPipeline_, qs(e.pipeline));
        elementField_->setText(qs(e.field));
        elementDisplayFormat_->setText(qs(e.displayFormat));
        for (QWidget* w : std::initializer_list<QWidget*>{elementPipeline_, elementField_, elementDisplayFormat_})
            w->setEnabled(e.kind == K::Field);
        setComboText(elementVariable_, qs(e.variable));
        elementVariable_->setEnabled(e.kind == K::System);
        elementX_->setValue(e.x);
        elementY_->setValue(e.y);
        elementW_->setValue(e.width);
        elementH_->setValue(e.height);
        // The family is looked up by its data, so an empty family selects "(default)". A family
        // the font database lacks is added under its own name and selected, so it is kept, not
        // lost.
        int family = elementFontFamily_->findData(qs(e.fontFamily));
        if (family < 0) {
            elementFontFamily_->addItem(qs(e.fontFamily), qs(e.fontFamily));
            family = elementFontFamily_->count() - 1;
        }
        elementFontFamily_->setCurrentIndex(family);
        elementFontSize_->setValue(e.fontSize);
        elementBold_->setChecked(e.bold);
        elementItalic_->setChecked(e.italic);
        elementWordWrap_->setChecked(e.wordWrap);
        elementAlign_->setCurrentIndex(int(e.align));
        for (QWidget* w : std::initializer_list<QWidget*>{elementFontFamily_, elementFontSize_, elementBold_,
                                                          elementItalic_, elementAlign_, elementWordWrap_})
            w->setEnabled(isText(e.kind));
        elementLineWidth_->setValue(e.lineWidth);
        elementLineWidth_->setEnabled(e.kind == K::Line);
        editors_->setCurrentIndex(2);
    }
    loading_ = false;
}

// Any device other than Pdf is shown as Screen.
void ReportDesigner::loadReportEditors() {
    loading_ = true;
    const ReportTemplate& t = report_.layout;
    pageW_->setValue(t.page.width);
    pageH_->setValue(t.page.height);
    marginL_->setValue(t.page.marginLeft);
    marginT_->setValue(t.page.marginTop);
    marginR_->setValue(t.page.marginRight);
    marginB_->setValue(t.page.marginBottom);
    setComboText(dataPipeline_, qs(t.dataPipeline));
    device_->setCurrentIndex(t.output.device == OutputSettings::Pdf ? 1 : 0);
    showPrintDialog_->setChecked(t.output.showPrintDialog);
    textFileName_->setText(qs(t.output.textFileName));
    allowPrintToFile_->setChecked(t.output.allowPrintToFile);
    backgroundPrinting_->setChecked(t.output.backgroundPrinting);
    showProgressWindow_->setChecked(t.output.showProgressWindow);
    loading_ = false;
}

// An edit that changes nothing pushes no step, such as a spin box committed with its old value.
// The current selection is recorded both before and after, which lets LayoutEdit::mergeWith join
// edits of one item.
void ReportDesigner::applyEdit(const QString& what, const ReportTemplate& after, int mergeId, bool refreshEditors) {
    if (after == report_.layout) return;
    const QPoint selection(band_, element_);
    undo_->push(
        new LayoutEdit(*this, report_, what, report_.layout, after, mergeId, selection, selection, refreshEditors));
}

// clearErrorWhenValid lets a save error disappear once the layout no longer has the problem. A
// full refresh refills the page form and rebuilds the tree; buildTree's select then refills the
// band or element editor.
void ReportDesigner::layoutReplaced(bool refreshEditors) {
    canvas_->layoutChanged();
    clearErrorWhenValid();
    if (refreshEditors) {
        loadReportEditors();
        buildTree();
        return;
    }
    // The tree keeps its shape: only the edited item's caption changes.
    canvas_->setSelection(band_, element_);
    if (band_ < 0) return;
    QTreeWidgetItem* item = tree_->topLevelItem(band_);
    if (!item) return;
    item->setText(0, bandCaption(report_.layout.bands[band_]));
    if (element_ >= 0 && item->child(element_))
        item->child(element_)->setText(0, elementCaption(report_.layout.bands[band_].elements[element_]));
}

// Only a band itself is edited here: nothing is stored while loading or while an element is
// selected. max(0, …) keeps an index of -1 from reading outside kBandKinds. The pipeline is stored
// for any kind, though the editor offers it only for detail bands.
void ReportDesigner::storeBand() {
    if (loading_ || band_ < 0 || element_ >= 0) return;
    ReportTemplate after = report_.layout;
    ReportBand& b = after.bands[band_];
    b.kind = kBandKinds[std::max(0, bandKind_->currentIndex())];
    b.height = bandHeight_->value();
    b.pipeline = bandPipeline_->currentText().toStdString();
    bandPipeline_->setEnabled(b.kind == ReportBand::Kind::Detail);
    applyEdit(tr("Band"), after, BandEditor, false);
}

// Only the fields that apply to the element's kind are copied from the editors. The others keep
// their values; a line's text, for example, is left as it was. Every edit here carries
// ElementEditor, so typing in one element's editors collapses into one undo step.
void ReportDesigner::storeElement() {
    if (loading_ || band_ < 0 || element_ < 0) return;
    ReportTemplate after = report_.layout;
    ReportElement& e = after.bands[band_].elements[element_];
    if (e.kind == ReportElement::Kind::Label) e.text = elementText_->text().toStdString();
    if (e.kind == ReportElement::Kind::Field) {
        e.pipeline = elementPipeline_->currentText().toStdString();
        e.field = elementField_->text().toStdString();
        e.displayFormat = elementDisplayFormat_->text().toStdString();
    }
    if (e.kind == ReportElement::Kind::System) e.variable = elementVariable_->currentText().toStdString();
    e.x = elementX_->value();
    e.y = elementY_->value();
    e.width = elementW_->value();
    e.height = elementH_->value();
    if (isText(e.kind)) {
        e.fontFamily = elementFontFamily_->currentData().toString().toStdString();
        e.fontSize = elementFontSize_->value();
        e.bold = elementBold_->isChecked();
        e.italic = elementItalic_->isChecked();
        e.wordWrap = elementWordWrap_->isChecked();
        e.align = static_cast<ReportElement::Align>(std::max(0, elementAlign_->currentIndex()));
    }
    if (e.kind == ReportElement::Kind::Line) e.lineWidth = elementLineWidth_->value();
    applyEdit(tr("Element"), after, ElementEditor, false);
}

// Every page and output value is read back from its editor, so one change stores the whole form.
// Edits carry ReportEditor and so merge.
void ReportDesigner::storeReport() {
    if (loading_) return;
    ReportTemplate after = report_.layout;
    after.page.width = pageW_->value();
    after.page.height = pageH_->value();
    after.page.marginLeft = marginL_->value();
    after.page.marginTop = marginT_->value();
    after.page.marginRight = marginR_->value();
    after.page.marginBottom = marginB_->value();
    after.dataPipeline = dataPipeline_->currentText().toStdString();
    after.output.device = device_->currentIndex() == 1 ? OutputSettings::Pdf : OutputSettings::Screen;
    after.output.showPrintDialog = showPrintDialog_->isChecked();
    after.output.textFileName = textFileName_->text().toStdString();
    after.output.allowPrintToFile = allowPrintToFile_->isChecked();
    after.output.backgroundPrinting = backgroundPrinting_->isChecked();
    after.output.showProgressWindow = showProgressWindow_->isChecked();
    applyEdit(tr("Page and output"), after, ReportEditor, false);
}

// A geometry with a new width or height counts as a resize; one with only a new position counts as
// a move. The edited element becomes the selection before applyEdit, so the undo step records it.
void ReportDesigner::canvasGeometryEdited(int band, int element, QRectF mm) {
    ReportTemplate after = report_.layout;
    ReportElement& e = after.bands.at(band).elements.at(element);
    const bool resized = mm.width() != e.width || mm.height() != e.height;
    e.x = mm.x();
    e.y = mm.y();
    e.width = mm.width();
    e.height = mm.height();
    band_ = band;
    element_ = element;
    applyEdit(resized ? tr("Resize") : tr("Move"), after);
}

// The new band is a 6 mm detail band, and it becomes the selection. Example: with band 1 selected
// it goes in at 2; with nothing selected among four bands, at 4.
void ReportDesigner::addBand() {
    ReportTemplate after = report_.layout;
    ReportBand band;
    band.kind = ReportBand::Kind::Detail;
    band.height = 6;
    // Below the selected band, or at the end.
    const int at = band_ >= 0 ? band_ + 1 : int(after.bands.size());
    after.bands.insert(after.bands.begin() + at, band);
    undo_->push(new LayoutEdit(*this, report_, tr("Add band"), report_.layout, after, -1, QPoint(band_, element_),
                               QPoint(at, -1), true));
}

// The new element goes right of the band's last one where it fits, else on a
// new line under the others, else to the band's top left corner; always within
// the printable width and the band's height.
void ReportDesigner::addElement(ReportElement e) {
    // room is the printable width, at least 1 mm. Example: page width 210 with margins 20 and 20
    // gives 170. The last element at x 10, width 40 gives next = snap(52) = 52, so a 50 mm element
    // fits (102 ≤ 170). Its top then copies the last one's, kept inside the band. Otherwise it
    // goes at x 0 under the lowest bottom, if that fits the band's height. If neither fits, it
    // stays at 0, 0.
    if (band_ < 0) {
        status_->setText(tr("Select a band first."));
        return;
    }
    ReportTemplate after = report_.layout;
    const PageSetup& p = after.page;
    ReportBand& band = after.bands[band_];
    const double room = std::max(1.0, p.width - p.marginLeft - p.marginRight);
    e.width = std::min(e.width, room);
    // A line keeps its height, and a band of height 0 clamps nothing.
    if (e.kind != ReportElement::Kind::Line && band.height > 0) e.height = std::min(e.height, band.height);
    e.x = e.y = 0;
    if (!band.elements.empty()) {
        const ReportElement& last = band.elements.back();
        const double next = ReportCanvas::snap(last.x + last.width + 2);
        double below = 0;
        for (const ReportElement& other : band.elements) below = std::max(below, other.y + other.height);
        below = ReportCanvas::snap(below);
        if (next + e.width <= room) {
            e.x = next;
            e.y = std::clamp(last.y, 0.0, std::max(0.0, band.height - e.height));
        } else if (below + e.height <= band.height) {
            e.y = below;  // a new line under the others
        }
    }
    band.elements.push_back(e);
    // The appended element becomes the selection.
    const QPoint selection(band_, int(band.elements.size()) - 1);
    undo_->push(new LayoutEdit(*this, report_, tr("Add %1").arg(elementKindName(e.kind)), report_.layout, after, -1,
                               QPoint(band_, element_), selection, true));
}

void ReportDesigner::addLabel() {
    ReportElement e;
    e.kind = ReportElement::Kind::Label;
    // The default text is the translated word for label.
    e.text = tr("Label").toStdString();
    addElement(e);
}

void ReportDesigner::addField() {
    QListWidgetItem* column = fieldList_->currentItem();
    if (!column) {
        status_->setText(tr("Pick a column in the field list first."));
        return;
    }
    ReportElement e;
    e.kind = ReportElement::Kind::Field;
    // The field binds to the pipeline chosen above the field list and to the picked column's name
    // as listed.
    e.pipeline = fieldPipeline_->currentText().toStdString();
    e.field = column->text().toStdString();
    addElement(e);
}

void ReportDesigner::addSystemField() {
    ReportElement e;
    e.kind = ReportElement::Kind::System;
    // A new system field shows the PageNofM variable until the operator picks another.
    e.variable = "PageNofM";
    addElement(e);
}

void ReportDesigner::addLine() {
    ReportElement e;
    e.kind = ReportElement::Kind::Line;
    // A line has height 0, which addElement keeps because lines skip the height clamp.
    e.height = 0;
    addElement(e);
}

// Example: with three elements, deleting index 2 selects index 1, and deleting index 0 selects the
// element that moves into index 0. Deleting a band's only element selects nothing, and so does
// deleting a band.
void ReportDesigner::removeSelected() {
    if (band_ < 0) return;
    ReportTemplate after = report_.layout;
    // The next element of the band stays selected, never a band: a band goes
    // only when the operator has selected it.
    QPoint selection(-1, -1);
    if (element_ >= 0) {
        auto& elements = after.bands[band_].elements;
        elements.erase(elements.begin() + element_);
        if (!elements.empty()) selection = QPoint(band_, std::min(element_, int(elements.size()) - 1));
    } else {
        after.bands.erase(after.bands.begin() + band_);
    }
    undo_->push(new LayoutEdit(*this, report_, tr("Delete"), report_.layout, after, -1, QPoint(band_, element_),
                               selection, true));
}

// The list is cleared first, so a failure leaves it empty with the reason beneath. A run first
// drops any earlier run's columns. If it then fails, the list does not show stale columns from a
// previous run. A successful run may clear a shown "no column" error.
void ReportDesigner::loadFields(bool runQuery) {
    fieldList_->clear();
    const QString name = fieldPipeline_->currentText();
    const std::string pipeline = name.toStdString();
    if (!report_.findPipeline(pipeline)) {
        fieldListStatus_->setText(tr("The report has no pipeline %1.").arg(name));
        return;
    }
    if (runQuery) {
        ranColumns_.erase(pipeline);
        try {
            ranColumns_[pipeline] = columns_->run(pipeline);
        } catch (const std::exception& e) {
            fieldListStatus_->setText(tr("The query of %1 could not run: %2").arg(name, QString::fromUtf8(e.what())));
            return;
        }
        clearErrorWhenValid();
    }
    const auto columns = knownColumns(pipeline);
    if (!columns) {
        fieldListStatus_->setText(tr("The query of %1 has not run yet. Run query lists its columns.").arg(name));
        return;
    }
    for (const std::string& column : *columns) fieldList_->addItem(qs(column));
    fieldListStatus_->setText(tr("Columns of %1: pick one and Add field, or double-click it.").arg(name));
}

// Columns from a run in this dialog win over what the pipeline's dataset reports; std::nullopt
// means unknown.
std::optional<std::vector<std::string>> ReportDesigner::knownColumns(const std::string& pipeline) const {
    if (const auto ran = ranColumns_.find(pipeline); ran != ranColumns_.end()) return ran->second;
    return columns_->known(pipeline);
}

// Each pipeline appears once, in sorted order, however many field elements use it.
std::vector<std::string> ReportDesigner::uncheckedPipelines() const {
    std::vector<std::string> names;
    for (const ReportBand& b : report_.layout.bands)
        for (const ReportElement& e : b.elements)
            if (e.kind == ReportElement::Kind::Field && !knownColumns(e.pipeline)) names.push_back(e.pipeline);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Returns the first problem found, or an empty string when there is none; bands and elements are
// counted from 1. The checks run in order: pipeline names, then whether the loader accepts the
// layout, then columns. A field bound to a pipeline whose columns are unknown is not checked here;
// save reports such pipelines instead.
std::string ReportDesigner::checkLayout() const {
    const ReportTemplate& t = report_.layout;
    auto badPipeline = [](const std::string& where, const std::string& name) {
        return where + "the pipeline \"" + name + "\" is none of DBQ1, DBQ2, DBQ3 and DBQ4";
    };
    if (!t.dataPipeline.empty() && !isPipelineName(t.dataPipeline))
        return badPipeline("Data pipeline: ", t.dataPipeline);
    for (std::size_t b = 0; b < t.bands.size(); ++b) {
        const std::string band = "band " + std::to_string(b + 1) + ": ";
        if (!t.bands[b].pipeline.empty() && !isPipelineName(t.bands[b].pipeline))
            return badPipeline(band, t.bands[b].pipeline);
        const auto& elements = t.bands[b].elements;
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i].kind == ReportElement::Kind::Field && !isPipelineName(elements[i].pipeline))
                return badPipeline(band + "element " + std::to_string(i + 1) + ": ", elements[i].pipeline);
    }
    // What the loader would refuse when the file is read again.
    try {
        // Only a thrown TemplateError matters; the loaded result is discarded.
        ReportTemplate::fromJson(t.toJson(), report_.templateFileName);
    } catch (const TemplateError& e) {
        return e.what();
    }
    // A field bound to a column its pipeline lacks would stop the print.
    for (std::size_t b = 0; b < t.bands.size(); ++b) {
        const auto& elements = t.bands[b].elements;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const ReportElement& e = elements[i];
            if (e.kind != ReportElement::Kind::Field) continue;
            const auto columns = knownColumns(e.pipeline);
            // Column names match regardless of case.
            if (columns && std::none_of(columns->begin(), columns->end(),
                                        [&](const std::string& c) { return sameNameIgnoringCase(c, e.field); }))
                return "band " + std::to_string(b + 1) + ": element " + std::to_string(i + 1) + ": " + e.pipeline +
                       " has no column \"" + e.field + "\"";
        }
    }
    return {};
}

// Marks the status as an error, so clearErrorWhenValid may clear it later. Hints such as "Select a
// band first." are never cleared that way.
void ReportDesigner::showError(const QString& text) {
    status_->setText(text);
    statusIsError_ = true;
}

// checkLayout runs only while an error is shown.
void ReportDesigner::clearErrorWhenValid() {
    if (!statusIsError_ || !checkLayout().empty()) return;
    status_->clear();
    statusIsError_ = false;
}

// A layout that fails checkLayout is never written. A failed write leaves the undo stack and
// savedLayout_ unchanged, so the dialog still counts as modified.
bool ReportDesigner::save() {
    const std::string problem = checkLayout();
    if (!problem.empty()) {
        const QString text = tr("The layout is not saved: %1.\nChange this and save again.").arg(qs(problem));
        showError(text);
        QMessageBox::warning(this, windowTitle(), text);
        return false;
    }
    try {
        report_.saveToFile();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
        return false;
    }
    savedLayout_ = report_.layout;
    // The current undo index becomes the clean one, so isModified is false until the next edit.
    undo_->setClean();
    statusIsError_ = false;
    QString text = tr("Saved to %1.").arg(qs(report_.templateFileName));
    if (const std::vector<std::string> unchecked = uncheckedPipelines(); !unchecked.empty()) {
        QStringList names;
        for (const std::string& n : unchecked) names << qs(n);
        text += tr(" The fields of %1 could not be checked: their columns are not known. "
                   "Run query lists them.")
                    .arg(names.join(QStringLiteral(", ")));
    }
    status_->setText(text);
    return true;
}

// On Save, the dialog stays open if saving fails. Discard puts the last saved or opened layout
// back into the report before closing; Cancel, or closing the box, keeps the dialog open.
void ReportDesigner::reject() {
    if (isModified()) {
        QMessageBox ask(QMessageBox::Question, windowTitle(), tr("The layout has changes that are not saved."),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        ask.setObjectName("saveChangesBox");
        ask.setInformativeText(tr("Save them before closing?"));
        ask.setDefaultButton(QMessageBox::Save);
        switch (ask.exec()) {
        case QMessageBox::Save:
            if (!save()) return;
            break;
        case QMessageBox::Discard:
            // The live report goes back to the layout last saved or opened.
            report_.layout = savedLayout_;
            break;
        default:
            return;
        }
    }
    QDialog::reject();
}

// Pipelines come from detail bands, using the report's data pipeline for a blank one, and from
// field elements. Empty names and names the report lacks are skipped, as are pipelines with open
// datasets. The first failed ready() stops the preview with a warning naming its pipeline.
void ReportDesigner::showPreview() {
    if (!report_.ui) return;
    // A pipeline whose query has not run would only say what its database
    // says about an empty statement; name the pipeline instead.
    std::vector<std::string> used;
    const ReportTemplate& t = report_.layout;
    for (const ReportBand& b : t.bands) {
        if (b.kind == ReportBand::Kind::Detail) used.push_back(b.pipeline.empty() ? t.dataPipeline : b.pipeline);
        for (const ReportElement& e : b.elements)
            if (e.kind == ReportElement::Kind::Field) used.push_back(e.pipeline);
    }
    for (const std::string& name : used) {
        DataPipeline* p = name.empty() ? nullptr : report_.findPipeline(name);
        if (!p || p->dataset().active()) continue;
        try {
            p->ready();
        } catch (const std::exception& e) {
            QMessageBox::warning(this, windowTitle(),
                                 tr("The query of pipeline %1 has not run yet, so the preview has no data for it.\n%2")
                                     .arg(qs(name), QString::fromUtf8(e.what())));
            return;
        }
    }
    try {
        // Rendering and preview errors are shown in a message box; the dialog stays open.
        const ReportPages pages = report_.render();
        report_.ui->preview(report_, pages);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
    }
}

}  // namespace norva
