#pragma once
// The end-user designer: edits the live report's layout (bands and their
// labels, fields, lines), the page and the output settings; Save writes the
// layout to the report's template file name without asking.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace norva {

class Report;
struct ReportBand;
struct ReportElement;

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit ReportDesigner(Report& report, QWidget* parent = nullptr);

    // The selection: band index, element index within it (-1: the band itself).
    void select(int band, int element = -1);
    int selectedBand() const { return band_; }
    int selectedElement() const { return element_; }

public slots:
    void addBand();
    void addLabel();
    void addField();
    void addLine();
    void removeSelected();
    // Writes the layout to the template file; false (with a message) on failure.
    bool save();
    void showPreview();

private:
    void buildTree();
    void treeSelectionChanged();
    void loadEditors();
    void loadReportEditors();
    void storeBand();
    void storeElement();
    void storeReport();
    void addElement(int kind);
    QString bandCaption(const ReportBand& band) const;
    QString elementCaption(const ReportElement& element) const;
    QDoubleSpinBox* spin(const char* name, double min, double max, double step = 1);
    QComboBox* pipelineCombo(const char* name);

    Report& report_;
    int band_ = -1, element_ = -1;
    bool loading_ = false;

    QTreeWidget* tree_ = nullptr;
    QStackedWidget* editors_ = nullptr;
    QLabel* status_ = nullptr;
    // band editor
    QComboBox* bandKind_ = nullptr;
    QDoubleSpinBox* bandHeight_ = nullptr;
    QComboBox* bandPipeline_ = nullptr;
    // element editor
    QLabel* elementKind_ = nullptr;
    QLineEdit* elementText_ = nullptr;
    QComboBox* elementPipeline_ = nullptr;
    QLineEdit* elementField_ = nullptr;
    QDoubleSpinBox *elementX_ = nullptr, *elementY_ = nullptr, *elementW_ = nullptr, *elementH_ = nullptr;
    QDoubleSpinBox* elementFontSize_ = nullptr;
    QCheckBox* elementBold_ = nullptr;
    QComboBox* elementAlign_ = nullptr;
    // report settings
    QDoubleSpinBox *pageW_ = nullptr, *pageH_ = nullptr;
    QDoubleSpinBox *marginL_ = nullptr, *marginT_ = nullptr, *marginR_ = nullptr, *marginB_ = nullptr;
    QComboBox* dataPipeline_ = nullptr;
    QComboBox* device_ = nullptr;
    QCheckBox* showPrintDialog_ = nullptr;
    QLineEdit* textFileName_ = nullptr;
    QCheckBox* allowPrintToFile_ = nullptr;
    QCheckBox* backgroundPrinting_ = nullptr;
};

}  // namespace norva
