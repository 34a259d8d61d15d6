#pragma once
// The record navigator: ten buttons acting on a data source's dataset (first,
// prior, next, last, insert, delete, edit, post, cancel, refresh). Its buttons
// take no focus, so typed text stays in its control until the action writes
// it. Failures go to the standard error box; a silent abort shows nothing.
#include <QWidget>
#include <array>

#include "platform/ui/DataSource.h"
#include "platform/ui/Dialogs.h"

class QToolButton;

namespace norva {

class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum NavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    static constexpr int kButtonCount = 10;

    explicit DBNavigator(QWidget* parent = nullptr);
    ~DBNavigator() override;

    // Binds the navigator; null detaches it (all buttons disabled).
    void setDataSource(DataSource* source, Dialogs* dialogs);
    DataSource* dataSource() const { return source_; }

    QToolButton* button(NavigateBtn which) const { return buttons_[which]; }
    // Performs a button's action as its click does (errors shown, not raised).
    void BtnClick(NavigateBtn which);

private:
    void act(NavigateBtn which);
    void updateButtons();
    void detach();

    std::array<QToolButton*, kButtonCount> buttons_{};
    DataSource* source_ = nullptr;
    Dialogs* dialogs_ = nullptr;
    int listenerId_ = 0;
};

}  // namespace norva
