#pragma once
// The open-file dialog component: Execute shows the platform's dialog (no
// filter, title or starting folder) and keeps the chosen file in FileName.
// Tests put a chooser of their own in place of the dialog.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace norva {

class OpenFileDialog {
public:
    // Returns the chosen file, or nothing when the operator cancels.
    using Chooser = std::function<std::optional<QString>(QWidget* parent)>;

    explicit OpenFileDialog(QWidget* parent = nullptr) : parent_(parent) {}

    // True when a file was chosen; FileName holds its full path.
    bool Execute();
    QString FileName;

    // Replaces the dialog of every OpenFileDialog; an empty chooser restores it.
    static void setChooserForTesting(Chooser chooser);

private:
    QWidget* parent_;
};

}  // namespace norva
