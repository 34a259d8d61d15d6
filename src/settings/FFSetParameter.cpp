#include "settings/FFSetParameter.h"

#include "ui_FFSetParameter.h"

namespace norva {

QPointer<TFSetParameter> FSetParameter;

TFSetParameter::TFSetParameter(QWidget* owner) : QDialog(owner), ui(new Ui::TFSetParameter)
{
    ui->setupUi(this);
}

TFSetParameter::~TFSetParameter()
{
    delete ui;
}

void TFSetParameter::ShowForm(QWidget* owner, const QString& getTitle)
{
    auto* form = new TFSetParameter(owner);
    FSetParameter = form;
    // Released whatever happens while it is shown.
    struct Release {
        TFSetParameter* form;
        ~Release() { form->deleteLater(); }
    } release{form};
    form->setWindowTitle(getTitle);
    form->setModal(true);
    form->exec();
}

}  // namespace norva
