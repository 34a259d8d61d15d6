#pragma once
// Binders that make plain Qt widgets data-aware: each shows one field of its
// data source's current record and writes the operator's changes back. With
// AutoEdit off a change is refused until the record is in edit or insert
// state; with AutoEdit on the first change puts it there. Typed text reaches
// the record when the control loses the focus or when the data source asks
// (before a save, a move or an action that reads the record).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "platform/dataset/Dataset.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Dialogs.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QWidget;

namespace norva {

// How a field's stored text becomes the text a control shows, and back.
struct TextCodec {
    std::function<std::string(const std::string&)> toShown;   // stored -> shown; may raise
    std::function<std::string(const std::string&)> toStored;  // shown -> stored
    std::function<bool(const std::string&)> isStored;         // already in the stored form
};

class FieldDataLink : public QObject {
    Q_OBJECT
public:
    FieldDataLink(DataSource& source, QString fieldName, QWidget* control, Dialogs& dialogs);
    ~FieldDataLink() override;

    DataSource& dataSource() const { return *source_; }
    const QString& fieldName() const { return fieldName_; }
    QWidget* control() const { return control_; }
    // The bound field, null when the dataset is closed or has no such column.
    Field* field() const;
    // True when a change in the control is accepted now.
    bool canChange() const;
    // True while the control holds typed text not yet in the record.
    bool pending() const { return pending_; }
    // Writes the typed text into the record; raises when the field refuses it.
    void updateRecord();

    // Shows stored values through `codec` and stores typed text through it.
    // While the link exists, a save of the record also converts a value still
    // found in the other form, so it is stored in the codec's form next time.
    // A stored value that the codec cannot read shows as empty text, with
    // `unreadableHint` where the control can show a hint (the value itself never).
    void setCodec(TextCodec codec, QString unreadableHint = {});
    const QString& unreadableHint() const { return unreadableHint_; }

    // Shows the field's value again, dropping typed text.
    void refresh();
    // True while the field holds a value that the codec cannot read.
    bool unreadable() const { return unreadable_; }

protected:
    virtual void display(const QString& text, bool isNull) = 0;
    virtual void applyReadOnly(bool readOnly) { (void)readOnly; }
    virtual QString typedText() const { return {}; }

    // The operator starts a change: true when it may go on (the record is
    // then in edit or insert state); errors are shown.
    bool beginChange();
    // The operator typed into the control: starts the change and keeps the text
    // as typed, or shows the field again when the change is refused.
    void textTyped();
    // Writes shown text into the field through the codec; raises on refusal.
    void store(const QString& shown);
    // Stored text of the field as the control shows it.
    QString shownText(bool& isNull, bool* unreadable = nullptr) const;
    void showError(const std::exception& e);
    // Writes typed text when `watched` loses the focus.
    void watchFocus(QObject* watched);
    // A choice control takes the focus by click or Tab only, and a wheel turned
    // over it while it has no focus passes to its parent (the page scrolls, the
    // value stays).
    void guardWheel(QWidget* choice);

    bool eventFilter(QObject* watched, QEvent* event) override;

    bool updating_ = false;  // the control is being set from the field

private:
    void onDatasetEvent(Dataset::Event event, int field);
    void storeFoundValueInCodecForm(Dataset& ds);

    DataSource* source_;
    QString fieldName_;
    QPointer<QWidget> control_;
    Dialogs* dialogs_;
    int listenerId_ = 0;
    int editorId_ = 0;
    bool pending_ = false;
    bool starting_ = false;   // inside beginChange: keep the typed text on show
    bool reporting_ = false;  // a write on focus loss is under way
    TextCodec codec_;
    bool chained_ = false;
    std::function<void(Dataset&)> chainedBeforePost_;
    bool unreadable_ = false;
    QString unreadableHint_;
};

// Edit box; also the password edit (echo mode set on the widget).
class DBEditLink : public FieldDataLink {
    Q_OBJECT
public:
    DBEditLink(DataSource& source, QString fieldName, QLineEdit* edit, Dialogs& dialogs);

protected:
    void display(const QString& text, bool isNull) override;
    void applyReadOnly(bool readOnly) override;
    QString typedText() const override;

private:
    QLineEdit* edit_;
    QString placeholder_;  // the edit's own placeholder text
};

// Memo with both scroll bars and no wrapping.
class DBMemoLink : public FieldDataLink {
    Q_OBJECT
public:
    DBMemoLink(DataSource& source, QString fieldName, QPlainTextEdit* memo, Dialogs& dialogs);

protected:
    void display(const QString& text, bool isNull) override;
    void applyReadOnly(bool readOnly) override;
    QString typedText() const override;

private:
    QPlainTextEdit* memo_;
};

// Check box: "1" ticked, "0" not, greyed for any other value or NULL; a click
// stores "1" or "0".
class DBCheckBoxLink : public FieldDataLink {
    Q_OBJECT
public:
    DBCheckBoxLink(DataSource& source, QString fieldName, QCheckBox* box, Dialogs& dialogs);

protected:
    void display(const QString& text, bool isNull) override;

private:
    void clicked();
    QCheckBox* box_;
};

// Radio group: one button per item, laid out in `columns` columns (filled
// column by column). A button is selected when the field equals its stored
// value exactly; none when no value matches or the field is NULL. The group is
// one Tab stop (its selected button, else its first); the arrow keys move to the
// previous or next button and choose it, as a click does.
class DBRadioGroupLink : public FieldDataLink {
    Q_OBJECT
public:
    // `values` empty: the captions are the stored values.
    DBRadioGroupLink(DataSource& source, QString fieldName, QGroupBox* group, const QStringList& items,
                     const QStringList& values, int columns, Dialogs& dialogs);

    const std::vector<QRadioButton*>& buttons() const { return buttons_; }
    const QStringList& values() const { return values_; }

protected:
    void display(const QString& text, bool isNull) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clicked(int index);
    // Gives the Tab stop to the focused button, else the selected one, else the first.
    void placeTabStop();
    std::vector<QRadioButton*> buttons_;
    QStringList values_;
};

// Editable combo box: its list offers values, free typing is allowed; the
// text shown is what is stored.
class DBComboBoxLink : public FieldDataLink {
    Q_OBJECT
public:
    DBComboBoxLink(DataSource& source, QString fieldName, QComboBox* combo, Dialogs& dialogs);

protected:
    void display(const QString& text, bool isNull) override;
    void applyReadOnly(bool readOnly) override;
    QString typedText() const override;

private:
    void activated(int index);
    QComboBox* combo_;
};

}  // namespace norva
