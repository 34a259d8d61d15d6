#pragma once
// The settings window, opened modally from the main window.
#include <QDialog>
#include <QPointer>
#include <QString>

namespace Ui {
class TFSetParameter;
}

namespace norva {

class TFSetParameter : public QDialog {
    Q_OBJECT
public:
    explicit TFSetParameter(QWidget* owner);
    ~TFSetParameter() override;

    // Creates a new window owned by `owner`, captioned `getTitle`, shows it
    // modally and releases it once control is back in the event loop.
    static void ShowForm(QWidget* owner, const QString& getTitle);

private:
    Ui::TFSetParameter* ui;
};

// The window created by the latest ShowForm (null once it is released).
extern QPointer<TFSetParameter> FSetParameter;

}  // namespace norva
