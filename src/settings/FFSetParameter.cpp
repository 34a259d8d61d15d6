#include "settings/FFSetParameter.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>

#include "app/ExportRunner.h"
#include "platform/crypto/SecretProtection.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/DatasetTableModel.h"
#include "ui_FFSetParameter.h"

namespace norva {

QPointer<TFSetParameter> FSetParameter;

namespace {

struct GridColumn {
    const char* field;
    int width;
};

// The definitions grid: its columns in order, with their widths in pixels.
constexpr GridColumn kGridColumns[] = {
    {"Seq", 43},
    {"Description", 220},
    {"ExtractionMethod", 95},
    {"WithFieldName", 88},
    {"FieldDelimeter", 73},
    {"FieldName4Filename", 107},
    {"FieldName4ZipFileName", 122},
    {"QueryPending", 74},
    {"SetVar1", 107},
    {"SetVar2", 112},
    {"SetVar3", 112},
    {"QueryHeader", 82},
    {"QueryDetail", 76},
    {"QueryExecAfter", 100},
};

}  // namespace

const QString kUnreadablePasswordHint = QStringLiteral("Unreadable here - retype it");

QString folderOfFile(const QString& fileName) { return fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1); }

TFSetParameter::TFSetParameter(QWidget* owner, ExportRunner& runner, Dialogs& dialogs)
    : QDialog(owner),
      SQuery(runner.queryTable(), false),
      SParameter(runner.parameterTable(), true),
      OpenDialog(this),
      runner_(runner),
      dialogs_(dialogs),
      ui(new Ui::TFSetParameter) {
    ui->setupUi(this);
    ui->PageControl1->setCurrentWidget(ui->TabSheet1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    EditRBuilderFormat1 = PopupMenu1->addAction(QStringLiteral("Edit RBuilder Format"));
    EditRBuilderFormat1->setObjectName(QStringLiteral("EditRBuilderFormat1"));
    ui->Button1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->Button1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ui->Button1->mapToGlobal(at)); });
    connect(EditRBuilderFormat1, &QAction::triggered, this, &TFSetParameter::EditRBuilderFormat1Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TFSetParameter::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFSetParameter::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TFSetParameter::Button3Click);

    bindControls();
    setKeyboardOrder();
}

TFSetParameter::~TFSetParameter() {
    // The links and the grid model listen to the runner's datasets: they go first.
    for (FieldDataLink* link : links_) delete link;
    links_.clear();
    ui->DBNavigator1->setDataSource(nullptr, nullptr);
    ui->DBNavigator2->setDataSource(nullptr, nullptr);
    delete gridModel_;
    delete ui;
}

void TFSetParameter::bindControls() {
    Dialogs& d = dialogs();
    auto add = [this](FieldDataLink* link) { links_.push_back(link); };

    // Page "Query", all on SQuery.
    ui->DBNavigator1->setDataSource(&SQuery, &d);
    add(new DBComboBoxLink(SQuery, QStringLiteral("ExtractEngine"), ui->DBComboBox1, d));
    add(new DBEditLink(SQuery, QStringLiteral("rtm_filename"), ui->DBEdit15, d));
    add(new DBCheckBoxLink(SQuery, QStringLiteral("SingleZipFile"), ui->DBCheckBox4, d));
    add(new DBEditLink(SQuery, QStringLiteral("Seq"), ui->DBEdit1, d));
    add(new DBEditLink(SQuery, QStringLiteral("Description"), ui->DBEdit2, d));
    add(new DBRadioGroupLink(SQuery, QStringLiteral("ExtractionMethod"), ui->DBRadioGroup1,
                             {QStringLiteral("Single"), QStringLiteral("Multiple")}, {}, 2, d));
    add(new DBCheckBoxLink(SQuery, QStringLiteral("WithFieldName"), ui->DBCheckBox1, d));
    add(new DBCheckBoxLink(SQuery, QStringLiteral("HeaderAndDetail"), ui->DBCheckBox2, d));
    add(new DBEditLink(SQuery, QStringLiteral("FieldDelimeter"), ui->DBEdit3, d));
    add(new DBEditLink(SQuery, QStringLiteral("FieldName4Filename"), ui->DBEdit4, d));
    add(new DBEditLink(SQuery, QStringLiteral("FieldName4ZipFileName"), ui->DBEdit5, d));
    add(new DBMemoLink(SQuery, QStringLiteral("QueryLoop"), ui->DBMemo7, d));
    add(new DBMemoLink(SQuery, QStringLiteral("set_var_query_bf_pending"), ui->DBMemo6, d));
    add(new DBMemoLink(SQuery, QStringLiteral("QueryPending"), ui->DBMemo1, d));
    add(new DBEditLink(SQuery, QStringLiteral("SetVar1"), ui->DBEdit6, d));
    add(new DBEditLink(SQuery, QStringLiteral("SetVar2"), ui->DBEdit7, d));
    add(new DBEditLink(SQuery, QStringLiteral("SetVar3"), ui->DBEdit8, d));
    add(new DBMemoLink(SQuery, QStringLiteral("QueryHeader"), ui->DBMemo2, d));
    add(new DBMemoLink(SQuery, QStringLiteral("QueryDetail"), ui->DBMemo3, d));
    add(new DBMemoLink(SQuery, QStringLiteral("QueryFooter"), ui->DBMemo5, d));
    add(new DBMemoLink(SQuery, QStringLiteral("QueryExecAfter"), ui->DBMemo4, d));

    QStringList fields;
    for (const GridColumn& c : kGridColumns) fields << QString::fromLatin1(c.field);
    gridModel_ = new DatasetTableModel(SQuery.dataSet(), fields);
    gridModel_->bindView(ui->CRDBGrid1, d);
    for (int i = 0; i < fields.size(); ++i) ui->CRDBGrid1->horizontalHeader()->resizeSection(i, kGridColumns[i].width);

    // Page "Parameter", all on SParameter.
    ui->DBNavigator2->setDataSource(&SParameter, &d);
    add(new DBEditLink(SParameter, QStringLiteral("ExtractPath"), ui->DBEdit9, d));
    add(new DBEditLink(SParameter, QStringLiteral("ftp_host"), ui->DBEdit10, d));
    add(new DBEditLink(SParameter, QStringLiteral("ftp_portno"), ui->DBEdit14, d));
    add(new DBEditLink(SParameter, QStringLiteral("ftp_username"), ui->DBEdit11, d));
    auto* password = new DBEditLink(SParameter, QStringLiteral("ftp_password"), ui->DBEdit12, d);
    // Shown and typed in clear (masked), stored protected; a value still stored
    // in plain text is shown as it is and protected at the row's next save. A
    // value that this account's key cannot decrypt says so, and stays stored as it
    // is until a new password is typed.
    password->setCodec({[](const std::string& stored) { return crypto::unprotectSecret(stored); },
                        [](const std::string& clear) { return crypto::protectSecret(clear); },
                        [](const std::string& stored) { return crypto::isProtectedSecret(stored); }},
                       kUnreadablePasswordHint);
    add(password);
    ui->DBEdit12->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    add(new DBEditLink(SParameter, QStringLiteral("ftp_changedir"), ui->DBEdit13, d));
    add(new DBRadioGroupLink(SParameter, QStringLiteral("ftp_enable"), ui->DBOPtions,
                             {QStringLiteral("Disable"), QStringLiteral("FTP"), QStringLiteral("SFTP")},
                             {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}, 3, d));
}

void TFSetParameter::setKeyboardOrder() {
    std::vector<QWidget*> chain;
    auto radios = [&](const QString& control) {
        if (auto* link = dynamic_cast<DBRadioGroupLink*>(linkOf(control)))
            for (QRadioButton* b : link->buttons()) chain.push_back(b);
    };
    // The page tabs, then page "Query": the panel's order, then the grid. Each
    // radio group is one stop: the buttons are kept together here, and only one
    // of them takes Tab at a time.
    chain.insert(chain.end(), {ui->PageControl1->tabBar(), ui->DBEdit1, ui->DBNavigator1, ui->DBEdit2});
    radios(QStringLiteral("DBRadioGroup1"));
    chain.insert(chain.end(), {ui->DBCheckBox1, ui->DBCheckBox2, ui->DBEdit3,  ui->DBEdit4, ui->DBEdit5,
                               ui->DBMemo7,     ui->DBMemo1,     ui->DBEdit6,  ui->DBEdit7, ui->DBEdit8,
                               ui->DBMemo2,     ui->DBMemo3,     ui->DBMemo5,  ui->DBMemo4, ui->Button1,
                               ui->DBCheckBox4, ui->DBComboBox1, ui->DBEdit15, ui->DBMemo6, ui->CRDBGrid1});
    // Page "Parameter": navigator, folder, the group box's controls, Locate.
    chain.insert(chain.end(), {ui->DBNavigator2, ui->DBEdit9, ui->DBEdit10, ui->DBEdit14, ui->DBEdit11, ui->DBEdit12,
                               ui->DBEdit13, ui->Button3});
    radios(QStringLiteral("DBOPtions"));
    chain.push_back(ui->Button2);
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

FieldDataLink* TFSetParameter::linkOf(const QString& controlName) const {
    for (FieldDataLink* link : links_)
        if (link->control() && link->control()->objectName() == controlName) return link;
    return nullptr;
}

void TFSetParameter::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFSetParameter::done(int result) {
    // As a move of the focus would: the edit stays in progress for the main window's runs.
    guarded(dialogs(), [this] {
        SQuery.updateRecord();
        SParameter.updateRecord();
    });
    QDialog::done(result);
}

void TFSetParameter::ShowForm(QWidget* owner, const QString& getTitle, ExportRunner& runner, Dialogs& dialogs) {
    auto* form = new TFSetParameter(owner, runner, dialogs);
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

void TFSetParameter::Button1Click() {
    guarded(dialogs(), [this] {
        // The run reads the record as it stands, typed text included; nothing is saved first.
        SQuery.updateRecord();
        runner_.BTestClick();
    });
}

void TFSetParameter::Button2Click() {
    guarded(dialogs(), [this] {
        SParameter.updateRecord();
        if (!OpenDialog.Execute()) return;
        Dataset& parameter = SParameter.dataSet();
        if (parameter.state() != Dataset::State::Edit && parameter.state() != Dataset::State::Insert)
            parameter.edit();  // inserts on a table without rows
        parameter.fieldByName("ExtractPath").setString(folderOfFile(OpenDialog.FileName).toStdString());
        parameter.post();
    });
}

void TFSetParameter::Button3Click() {
    // The choice as the page shows it, saved or not.
    int choice = -1;
    if (auto* options = dynamic_cast<DBRadioGroupLink*>(linkOf(QStringLiteral("DBOPtions"))))
        for (std::size_t i = 0; i < options->buttons().size(); ++i)
            if (options->buttons()[i]->isChecked()) choice = static_cast<int>(i);
    if (choice != 1 && choice != 2) return;

    guarded(dialogs(), [this, choice] {
        // The row as it stands, typed text included; nothing is saved.
        SParameter.updateRecord();
        const char* caption = Dialogs::applicationTitle();
        // Whatever the transfer raises is only "Failed"; any other failure is an error.
        if (!runner_.loginTest(choice, [&] { dialogs().information(caption, "Connected"); }))
            dialogs().information(caption, "Failed");
    });
}

void TFSetParameter::EditRBuilderFormat1Click() {
    guarded(dialogs(), [this] {
        SQuery.updateRecord();
        runner_.designTemplate(this);
    });
}

}  // namespace norva
