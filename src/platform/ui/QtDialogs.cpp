#include "platform/ui/QtDialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace norva {

namespace {

// Texts arrive with CR LF line ends; a label shows a lone CR as a glyph on some styles.
QString shown(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

QMessageBox::StandardButton run(QWidget* owner, QMessageBox::Icon icon, const std::string& caption,
                                const std::string& text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, QString::fromStdString(caption), shown(text), buttons, owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    box.setWindowModality(Qt::ApplicationModal);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

QWidget* QtDialogs::owner() const {
    // A box opened while a modal window is in use (the settings window during
    // its Test) shows over that window, not over the main window behind it.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (parent_) return parent_;
    return QApplication::activeWindow();
}

void QtDialogs::error(const std::string& caption, const std::string& text) {
    run(owner(), QMessageBox::Critical, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::warning(const std::string& caption, const std::string& text) {
    run(owner(), QMessageBox::Warning, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::information(const std::string& caption, const std::string& text) {
    run(owner(), QMessageBox::Information, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

Dialogs::Answer QtDialogs::confirm(const std::string& caption, const std::string& text) {
    auto pressed =
        run(owner(), QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return pressed == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

}  // namespace norva
