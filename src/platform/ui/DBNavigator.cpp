/*
 * Shows ten tool buttons that move through and edit the records of a DataSource's Dataset.
 * setDataSource subscribes to the dataset so every dataset event re-runs updateButtons, which
 * enables each button from the dataset's state. A click passes through BtnClick, which re-checks
 * that the button is enabled, runs act, shows an exception through Dialogs, and refreshes the
 * buttons. detach must run before the source changes or the navigator dies, so no listener holding
 * this remains on the dataset.
 */
#include "platform/ui/DBNavigator.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace norva {

namespace {

struct ButtonLook {
    const char* name;
    const char* glyph;
    const char* hint;
};

// The click lambda casts the index to NavigateBtn, so this order has to follow the enum's order.
constexpr ButtonLook kLooks[DBNavigator::kButtonCount] = {
    {"nbFirst", "|\u25C0", "First record"}, {"nbPrior", "\u25C0", "Prior record"},
    {"nbNext", "\u25B6", "Next record"},    {"nbLast", "\u25B6|", "Last record"},
    {"nbInsert", "+", "Insert record"},     {"nbDelete", "\u2212", "Delete record"},
    {"nbEdit", "\u25B2", "Edit record"},    {"nbPost", "\u2714", "Post edit"},
    {"nbCancel", "\u2716", "Cancel edit"},  {"nbRefresh", "\u21BB", "Refresh data"},
};

}  // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < kButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kLooks[i].name));
        b->setText(QString::fromUtf8(kLooks[i].glyph));
        b->setToolTip(QString::fromLatin1(kLooks[i].hint));
        // A click leaves keyboard focus on the widget that had it.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(b, &QToolButton::clicked, this, [this, i] { BtnClick(static_cast<NavigateBtn>(i)); });
        row->addWidget(b);
        buttons_[i] = b;
    }
    // With no source yet, every button starts disabled.
    updateButtons();
}

DBNavigator::~DBNavigator() { detach(); }

void DBNavigator::detach() {
    if (source_) source_->dataSet().removeListener(listenerId_);
    source_ = nullptr;
    listenerId_ = 0;
}

void DBNavigator::setDataSource(DataSource* source, Dialogs* dialogs) {
    detach();
    source_ = source;
    dialogs_ = dialogs;
    if (source_)
        listenerId_ = source_->dataSet().addListener([this](Dataset&, Dataset::Event, int) { updateButtons(); });
    updateButtons();
}

void DBNavigator::updateButtons() {
    const Dataset* ds = source_ ? &source_->dataSet() : nullptr;
    // A disabled navigator or an inactive dataset disables every button.
    const bool active = ds && ds->active() && isEnabled();
    const bool editing = active && source_->editing();
    const bool canModify = active && ds->canModify();
    const bool upEnable = active && !ds->bof();
    const bool downEnable = active && !ds->eof();
    buttons_[nbFirst]->setEnabled(upEnable);
    buttons_[nbPrior]->setEnabled(upEnable);
    buttons_[nbNext]->setEnabled(downEnable);
    buttons_[nbLast]->setEnabled(downEnable);
    buttons_[nbInsert]->setEnabled(canModify);
    // canModify false short-circuits before ds is dereferenced, since ds is null without a source;
    // bof and eof together mean no record to delete.
    buttons_[nbDelete]->setEnabled(canModify && !(ds->bof() && ds->eof()));
    buttons_[nbEdit]->setEnabled(canModify && !editing);
    buttons_[nbPost]->setEnabled(canModify && editing);
    buttons_[nbCancel]->setEnabled(canModify && editing);
    buttons_[nbRefresh]->setEnabled(active);
}

void DBNavigator::BtnClick(NavigateBtn which) {
    // Guards calls on a disabled button or with no source attached.
    if (!source_ || !buttons_[which]->isEnabled()) return;
    try {
        act(which);
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        if (dialogs_) dialogs_->standardError(e.what());
    }
    // Runs after failures too, so the buttons match whatever state the dataset reached.
    updateButtons();
}

void DBNavigator::act(NavigateBtn which) {
    Dataset& ds = source_->dataSet();
    switch (which) {
    case nbFirst:
        // Moves, insert, post and refresh call updateRecord first; delete, edit and cancel do not.
        source_->updateRecord();
        ds.first();
        break;
    case nbPrior:
        source_->updateRecord();
        ds.prior();
        break;
    case nbNext:
        source_->updateRecord();
        ds.next();
        break;
    case nbLast:
        source_->updateRecord();
        ds.last();
        break;
    case nbInsert:
        source_->updateRecord();
        ds.insert();
        break;
    case nbDelete:
        // Without Dialogs the record is removed with no confirmation.
        if (!dialogs_ || dialogs_->confirm("Confirm", "Delete record?") == Dialogs::Answer::Ok) ds.remove();
        break;
    case nbEdit:
        ds.edit();
        break;
    case nbPost:
        source_->updateRecord();
        ds.post();
        break;
    case nbCancel:
        ds.cancel();
        break;
    case nbRefresh:
        source_->updateRecord();
        ds.refresh();
        break;
    }
}

}  // namespace norva
