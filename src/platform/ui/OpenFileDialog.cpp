/*
 * Shows the platform's open-file dialog, or a chooser put in its place for tests, and keeps the
 * chosen path in FileName.
 */
#include "platform/ui/OpenFileDialog.h"

#include <QFileDialog>

namespace norva {

namespace {

// One chooser for every OpenFileDialog, built on first use.
OpenFileDialog::Chooser& testChooser() {
    static OpenFileDialog::Chooser chooser;
    return chooser;
}

}  // namespace

bool OpenFileDialog::Execute() {
    std::optional<QString> chosen;
    if (testChooser()) {
        chosen = testChooser()(parent_);
    } else {
        const QString file = QFileDialog::getOpenFileName(parent_);
        // An empty path means the dialog was cancelled.
        if (!file.isEmpty()) chosen = file;
    }
    // On cancel FileName keeps its earlier value.
    if (!chosen) return false;
    FileName = *chosen;
    return true;
}

void OpenFileDialog::setChooserForTesting(Chooser chooser) { testChooser() = std::move(chooser); }

}  // namespace norva
