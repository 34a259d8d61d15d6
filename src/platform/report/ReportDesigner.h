#pragma once
// The end-user designer: edits the live report's layout (bands and their
// labels, fields, system fields, lines), the page and the output settings on a
// canvas drawn to scale and in property editors; every edit can be undone.
// Save checks the layout by the template loader's rules and the fields against
// the columns it knows, and writes it to the report's template file name
// without asking; closing with unsaved edits asks first.
#include <QDialog>

#include <map>
#include <memory>
#include <optional>

#include "platform/report/PipelineColumns.h"
#include "platform/report/ReportTemplate.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QStackedWidget;
class QTreeWidget;
class QUndoStack;

namespace norva {

class LayoutEdit;
class Report;
class ReportCanvas;

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit ReportDesigner(Report& report, QWidget* parent = nullptr);

    // The selection: band index, element index within it (-1: the band itself).
    void select(int band, int element = -1);
    int selectedBand() const { return band_; }
    int selectedElement() const { return element_; }

    ReportCanvas* canvas() const { return canvas_; }
    QUndoStack* undoStack() const { return undo_; }
    // Edits since the last save (or since the designer opened).
    bool isModified() const;

    // Why the layout cannot be saved as it is, or empty when it can.
    std::string checkLayout() const;

    // Replaces the layout as one step that can be undone; `mergeId` >= 0 joins
    // consecutive edits of one editor on the same selection into one step.
    // `refreshEditors` false leaves the editor the operator is typing in alone.
    void applyEdit(const QString& what, const ReportTemplate& after, int mergeId = -1, bool refreshEditors = true);
    // After undo/redo or an edit: the layout is shown anew.
    void layoutReplaced(bool refreshEditors);

public slots:
    void addBand();
    void addLabel();
    // Adds a field for the column picked in the field list.
    void addField();
    void addSystemField();
    void addLine();
    void removeSelected();
    // Checks, then writes the layout to the template file; false (with a message) on failure.
    bool save();
    void showPreview();
    // Fills the field list with the chosen pipeline's known columns; with
    // `runQuery` its query runs first to learn them (the report's
    // designerColumns, else the pipeline's dataset).
    void loadFields(bool runQuery = false);
    // Closing asks Save, Discard or Cancel while edits are unsaved.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class LayoutEdit;
    void buildTree();
    void treeSelectionChanged();
    void loadEditors();
    void loadReportEditors();
    void storeBand();
    void storeElement();
    void storeReport();
    void addElement(ReportElement e);
    void canvasGeometryEdited(int band, int element, QRectF mm);
    QString bandCaption(const ReportBand& band) const;
    QString elementCaption(const ReportElement& element) const;
    // The columns of a pipeline as far as this designer knows them.
    std::optional<std::vector<std::string>> knownColumns(const std::string& pipeline) const;
    // The pipelines of data fields whose columns are not known, in name order.
    std::vector<std::string> uncheckedPipelines() const;
    void showError(const QString& text);
    // A shown error goes once the layout can be saved.
    void clearErrorWhenValid();
    QDoubleSpinBox* spin(const char* name, double min, double max, double step = 1);
    QComboBox* pipelineCombo(const char* name, bool withEmpty);
    static void setComboText(QComboBox* combo, const QString& text);

    Report& report_;
    ReportTemplate savedLayout_;  // as last saved or opened: what Discard returns to
    int band_ = -1, element_ = -1;
    bool loading_ = false;
    std::unique_ptr<PipelineColumns> datasetColumns_;
    PipelineColumns* columns_ = nullptr;                          // the report's designerColumns, else datasetColumns_
    std::map<std::string, std::vector<std::string>> ranColumns_;  // learned by Run query
    bool statusIsError_ = false;

    QUndoStack* undo_ = nullptr;
    ReportCanvas* canvas_ = nullptr;
    QScrollArea* canvasScroll_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QStackedWidget* editors_ = nullptr;
    QLabel* status_ = nullptr;
    // field list
    QComboBox* fieldPipeline_ = nullptr;
    QListWidget* fieldList_ = nullptr;
    QLabel* fieldListStatus_ = nullptr;
    // band editor
    QComboBox* bandKind_ = nullptr;
    QDoubleSpinBox* bandHeight_ = nullptr;
    QComboBox* bandPipeline_ = nullptr;
    // element editor
    QLabel* elementKind_ = nullptr;
    QLineEdit* elementText_ = nullptr;
    QComboBox* elementPipeline_ = nullptr;
    QLineEdit* elementField_ = nullptr;
    QComboBox* elementVariable_ = nullptr;
    QLineEdit* elementDisplayFormat_ = nullptr;
    QDoubleSpinBox *elementX_ = nullptr, *elementY_ = nullptr, *elementW_ = nullptr, *elementH_ = nullptr;
    QComboBox* elementFontFamily_ = nullptr;
    QDoubleSpinBox* elementFontSize_ = nullptr;
    QCheckBox* elementBold_ = nullptr;
    QCheckBox* elementItalic_ = nullptr;
    QCheckBox* elementWordWrap_ = nullptr;
    QComboBox* elementAlign_ = nullptr;
    QDoubleSpinBox* elementLineWidth_ = nullptr;
    // report settings
    QDoubleSpinBox *pageW_ = nullptr, *pageH_ = nullptr;
    QDoubleSpinBox *marginL_ = nullptr, *marginT_ = nullptr, *marginR_ = nullptr, *marginB_ = nullptr;
    QComboBox* dataPipeline_ = nullptr;
    QComboBox* device_ = nullptr;
    QCheckBox* showPrintDialog_ = nullptr;
    QLineEdit* textFileName_ = nullptr;
    QCheckBox* allowPrintToFile_ = nullptr;
    QCheckBox* backgroundPrinting_ = nullptr;
    QCheckBox* showProgressWindow_ = nullptr;
};

}  // namespace norva
