#pragma once
// The program's dialog seam: Qt message boxes, modal over the modal window in
// use, else over the given parent.
#include <QPointer>
#include <QWidget>

#include "platform/ui/Dialogs.h"

namespace norva {

class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void error(const std::string& caption, const std::string& text) override;
    void warning(const std::string& caption, const std::string& text) override;
    void information(const std::string& caption, const std::string& text) override;
    Answer confirm(const std::string& caption, const std::string& text) override;

private:
    QWidget* owner() const;
    QPointer<QWidget> parent_;
};

}  // namespace norva
