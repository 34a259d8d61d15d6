#pragma once
// The settings window: edits the export definitions (query) and the output and
// transfer settings (parameter) of the main window's tables, runs the current
// definition as a test and picks the extract folder. It owns no data: its
// controls are bound to data sources over the datasets of the runner that the
// main window hands it, with the main window's boxes.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "platform/ui/DataSource.h"
#include "platform/ui/OpenFileDialog.h"

class QMenu;
class QAction;

namespace Ui {
class TFSetParameter;
}

namespace norva {

class DatasetTableModel;
class Dialogs;
class ExportRunner;
class FieldDataLink;

class TFSetParameter : public QDialog {
    Q_OBJECT
public:
    // The runner and the boxes are the main window's; both must outlive this window.
    TFSetParameter(QWidget* owner, ExportRunner& runner, Dialogs& dialogs);
    ~TFSetParameter() override;

    // Creates a new window owned by `owner`, captioned `getTitle`, shows it
    // modally and releases it once control is back in the event loop.
    static void ShowForm(QWidget* owner, const QString& getTitle, ExportRunner& runner, Dialogs& dialogs);

    // Over the runner's TQuery (no automatic edit) and TParameter.
    DataSource SQuery;
    DataSource SParameter;

    QMenu* PopupMenu1 = nullptr;
    QAction* EditRBuilderFormat1 = nullptr;
    OpenFileDialog OpenDialog;

    // The bound controls' links, for the window's own use and for tests.
    const std::vector<FieldDataLink*>& links() const { return links_; }
    FieldDataLink* linkOf(const QString& controlName) const;

public slots:
    // Test: runs the current definition as the main window's Test does.
    void Button1Click();
    // Locate: sets ExtractPath of the current settings row from a chosen file's folder.
    void Button2Click();
    // Transfer login test: logs in by FTP or SSH with the settings shown on the
    // page and answers "Connected" or "Failed"; saves nothing.
    void Button3Click();
    // Opens the report designer on the current definition's template, with its
    // pending rows as the report's data.
    void EditRBuilderFormat1Click();

protected:
    // Escape belongs to the controls: it does not close the window.
    void keyPressEvent(QKeyEvent* event) override;
    // Closing hands text still typed in a control to the record, which stays in
    // its state: nothing is saved or dropped.
    void done(int result) override;

private:
    void bindControls();
    void setKeyboardOrder();
    Dialogs& dialogs() const { return dialogs_; }

    ExportRunner& runner_;
    Dialogs& dialogs_;
    Ui::TFSetParameter* ui;
    std::vector<FieldDataLink*> links_;
    DatasetTableModel* gridModel_ = nullptr;
};

// The window created by the latest ShowForm (null once it is released).
extern QPointer<TFSetParameter> FSetParameter;

// Placeholder of the password edit while the stored password cannot be decrypted
// with this account's key.
extern const QString kUnreadablePasswordHint;

// The folder of a chosen file: its full path cut after the last "/" (the
// separator stays, as output names are appended to it directly).
QString folderOfFile(const QString& fileName);

}  // namespace norva
