/*
 * Binds plain Qt widgets to one field each of a data source's current record. Each FieldDataLink
 * listens to the dataset and shows the field again on its events. It also registers a
 * write-pending callback with the data source, so typed text reaches the record before the source
 * acts on it. Typing goes through textTyped, which starts the edit with beginChange and marks the
 * text pending; updateRecord writes it on a focus move inside the window or when the source asks.
 * Subclasses supply display, applyReadOnly and typedText, and the choice controls store on each
 * click instead.
 */
#include "platform/ui/DataControls.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace norva {

// ---- FieldDataLink ----

FieldDataLink::FieldDataLink(DataSource& source, QString fieldName, QWidget* control, Dialogs& dialogs)
    : QObject(control), source_(&source), fieldName_(std::move(fieldName)), control_(control), dialogs_(&dialogs) {
    // Both callbacks capture this and are removed in the destructor; the destructor dereferences
    // source_, so the data source and its dataset must outlive the link.
    listenerId_ = source_->dataSet().addListener(
        [this](Dataset&, Dataset::Event event, int field) { onDatasetEvent(event, field); });
    editorId_ = source_->addEditor([this] { updateRecord(); });
}

FieldDataLink::~FieldDataLink() {
    source_->removeEditor(editorId_);
    source_->dataSet().removeListener(listenerId_);
    // Puts back the beforePost handler that was in place when setCodec chained onto it.
    if (chained_) source_->dataSet().beforePost = std::move(chainedBeforePost_);
}

Field* FieldDataLink::field() const {
    Dataset& ds = source_->dataSet();
    // The field is looked up by name on each call rather than cached, so it is found again after
    // the dataset is closed and reopened.
    return ds.active() ? ds.findField(fieldName_.toStdString()) : nullptr;
}

bool FieldDataLink::canChange() const {
    const Dataset& ds = source_->dataSet();
    if (!ds.active() || !field()) return false;
    // Mirrors the test in DataSource::edit: a record not already in edit or insert state needs
    // AutoEdit on and a modifiable dataset.
    return source_->editing() || (source_->AutoEdit && ds.canModify());
}

QString FieldDataLink::shownText(bool& isNull, bool* unreadable) const {
    if (unreadable) *unreadable = false;
    const Field* f = field();
    isNull = !f || f->isNull();
    if (isNull) return {};
    std::string text = f->asString();
    // Empty stored text skips the codec, so toShown is never called with an empty string.
    if (codec_.toShown && !text.empty()) {
        try {
            text = codec_.toShown(text);
        } catch (const std::exception&) {
            // A value this user cannot read back shows as nothing; it stays stored as it is.
            text.clear();
            if (unreadable) *unreadable = true;
        }
    }
    return QString::fromStdString(text);
}

void FieldDataLink::refresh() {
    // Clearing pending_ first is what makes a refresh drop typed text instead of writing it later.
    pending_ = false;
    bool isNull = true;
    const QString text = shownText(isNull, &unreadable_);
    // updating_ stays set while the control is written, because QPlainTextEdit emits textChanged
    // on setPlainText and that must not count as typing.
    updating_ = true;
    display(text, isNull);
    applyReadOnly(!canChange());
    updating_ = false;
}

void FieldDataLink::onDatasetEvent(Dataset::Event event, int fieldIndex) {
    if (!control_) return;
    // Putting the record into edit state raises a state event; a full refresh here would overwrite
    // the text the operator has just typed, so only the read-only state is updated.
    if (starting_) {
        // The edit this control started: its typed text stays on show.
        updating_ = true;
        applyReadOnly(!canChange());
        updating_ = false;
        return;
    }
    // A FieldChanged with a field index is ignored unless it names this link's field; an index
    // below zero or any other event shows the field again.
    if (event == Dataset::Event::FieldChanged && fieldIndex >= 0) {
        const Field* f = field();
        if (!f || f->index() != fieldIndex) return;
    }
    refresh();
}

void FieldDataLink::textTyped() {
    if (updating_) return;
    // A refused change (closed dataset, missing field, AutoEdit off outside edit state, or a
    // failed edit) puts the field's value back over the typed text.
    if (!beginChange()) {
        refresh();
        return;
    }
    pending_ = true;
}

bool FieldDataLink::beginChange() {
    if (source_->editing()) return true;
    bool ok = false;
    starting_ = true;
    try {
        // canChange is tested first so edit() is never tried on a closed dataset or a missing
        // field; a SilentAbort leaves ok false with no message.
        ok = canChange() && source_->edit();
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        // Cleared before the error box, so dataset events raised while the box is shown refresh
        // the control as usual.
        starting_ = false;
        showError(e);
    }
    starting_ = false;
    return ok;
}

void FieldDataLink::store(const QString& shown) {
    Field* f = field();
    if (!f) return;
    std::string text = shown.toStdString();
    // An exception from the codec or from setString passes out; each caller catches it and shows
    // it.
    if (codec_.toStored) text = codec_.toStored(text);
    f->setString(std::move(text));
}

void FieldDataLink::updateRecord() {
    // Without pending text this does nothing, so the data source can call every link's callback on
    // each save or move.
    if (!pending_) return;
    store(typedText());
    // Cleared only after a successful store: when store raises, the text stays pending and is
    // written again on the next request.
    pending_ = false;
}

void FieldDataLink::showError(const std::exception& e) { dialogs_->standardError(e.what()); }

void FieldDataLink::watchFocus(QObject* watched) { watched->installEventFilter(this); }

namespace {

// Passes a wheel event on to the parent when the control has no focus: the event
// is ignored, and QApplication offers an ignored wheel event to the parent.
class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            auto* control = qobject_cast<QWidget*>(watched);
            // A focused control keeps the wheel event and changes its value as usual.
            if (control && !control->hasFocus()) {
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void FieldDataLink::guardWheel(QWidget* choice) {
    // StrongFocus keeps a wheel turn from giving the control the focus, so the guard still sees it
    // unfocused and passes the event on.
    choice->setFocusPolicy(Qt::StrongFocus);
    choice->installEventFilter(new WheelGuard(this));
}

bool FieldDataLink::eventFilter(QObject* watched, QEvent* event) {
    // reporting_ stops a nested focus-out, raised while the write or its error box runs, from
    // starting a second write.
    if (event->type() == QEvent::FocusOut && pending_ && !reporting_) {
        // Only a move of the focus inside the window writes: not another
        // window's activation (a box, a menu, another application).
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            reporting_ = true;
            try {
                // On failure nothing is refreshed: the typed text stays shown and pending.
                updateRecord();
            } catch (const SilentAbort&) {
            } catch (const std::exception& e) {
                showError(e);
            }
            reporting_ = false;
        }
    }
    // The filter only watches; the event always goes on to the control.
    return QObject::eventFilter(watched, event);
}

void FieldDataLink::setCodec(TextCodec codec, QString unreadableHint) {
    codec_ = std::move(codec);
    unreadableHint_ = std::move(unreadableHint);
    // Chains onto beforePost at most once per link, and only when the codec can both test a stored
    // value and convert one.
    if (!chained_ && codec_.isStored && codec_.toStored) {
        Dataset& ds = source_->dataSet();
        chainedBeforePost_ = ds.beforePost;
        chained_ = true;
        // The handler found earlier is captured by value and runs first; the conversion then
        // applies to the record being saved.
        ds.beforePost = [this, before = chainedBeforePost_](Dataset& d) {
            if (before) before(d);
            storeFoundValueInCodecForm(d);
        };
    }
    // control_ is a QPointer, so it is null once the widget has been destroyed.
    if (control_) refresh();
}

void FieldDataLink::storeFoundValueInCodecForm(Dataset& ds) {
    Field* f = ds.findField(fieldName_.toStdString());
    if (!f || f->isNull()) return;
    const std::string stored = f->asString();
    // Empty values and values that isStored accepts stay as they are; any other value is rewritten
    // through toStored before the save.
    if (!stored.empty() && !codec_.isStored(stored)) f->setString(codec_.toStored(stored));
}

// ---- DBEditLink ----

DBEditLink::DBEditLink(DataSource& source, QString fieldName, QLineEdit* edit, Dialogs& dialogs)
    : FieldDataLink(source, std::move(fieldName), edit, dialogs), edit_(edit), placeholder_(edit->placeholderText()) {
    // textEdited fires only on the operator's edits, never on setText, so display does not mark
    // text as pending.
    connect(edit_, &QLineEdit::textEdited, this, &DBEditLink::textTyped);
    watchFocus(edit_);
    refresh();
}

void DBEditLink::display(const QString& text, bool) {
    if (edit_->text() != text) {
        edit_->setText(text);
        // The start of a long value, not its end.
        edit_->setCursorPosition(0);
    }
    // display always clears the modified flag, so setText here never leaves the edit marked as
    // changed.
    edit_->setModified(false);
    const QString hint = unreadable() ? unreadableHint() : QString();
    // The hint replaces the placeholder only while the value cannot be read; otherwise the edit's
    // own placeholder comes back.
    edit_->setPlaceholderText(hint.isEmpty() ? placeholder_ : hint);
}

void DBEditLink::applyReadOnly(bool readOnly) { edit_->setReadOnly(readOnly); }

QString DBEditLink::typedText() const { return edit_->text(); }

// ---- DBMemoLink ----

DBMemoLink::DBMemoLink(DataSource& source, QString fieldName, QPlainTextEdit* memo, Dialogs& dialogs)
    : FieldDataLink(source, std::move(fieldName), memo, dialogs), memo_(memo) {
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab and Shift+Tab move the focus; a tab character can still be pasted.
    memo_->setTabChangesFocus(true);
    // textChanged also fires on setPlainText; updating_ in textTyped filters those calls out.
    connect(memo_, &QPlainTextEdit::textChanged, this, &DBMemoLink::textTyped);
    watchFocus(memo_);
    refresh();
}

void DBMemoLink::display(const QString& text, bool) {
    // Text that is already equal is not set again, so the cursor and scroll position stay where
    // they are.
    if (memo_->toPlainText() != text) memo_->setPlainText(text);
}

void DBMemoLink::applyReadOnly(bool readOnly) { memo_->setReadOnly(readOnly); }

QString DBMemoLink::typedText() const { return memo_->toPlainText(); }

// ---- DBCheckBoxLink ----

DBCheckBoxLink::DBCheckBoxLink(DataSource& source, QString fieldName, QCheckBox* box, Dialogs& dialogs)
    : FieldDataLink(source, std::move(fieldName), box, dialogs), box_(box) {
    // clicked fires only on a user click, never on setCheckState, so display does not store a
    // value.
    connect(box_, &QCheckBox::clicked, this, &DBCheckBoxLink::clicked);
    guardWheel(box_);
    refresh();
}

void DBCheckBoxLink::display(const QString& text, bool isNull) {
    // Greyed is the default: NULL, or a value such as "2", shows partially checked.
    Qt::CheckState state = Qt::PartiallyChecked;
    if (!field())
        state = Qt::Unchecked;  // nothing to show: a closed dataset
    else if (!isNull && text == QLatin1String("1"))
        state = Qt::Checked;
    else if (!isNull && text == QLatin1String("0"))
        state = Qt::Unchecked;
    box_->setCheckState(state);
}

void DBCheckBoxLink::clicked() {
    // The box has toggled itself already; the field decides what it shows.
    bool isNull = true;
    // The decision reads the field, not the box. NULL or "0" stores "1", and "1" stores "0".
    const QString before = shownText(isNull);
    const bool wasTicked = !isNull && before == QLatin1String("1");
    if (beginChange()) {
        try {
            store(wasTicked ? QStringLiteral("0") : QStringLiteral("1"));
        } catch (const SilentAbort&) {
        } catch (const std::exception& e) {
            showError(e);
        }
    }
    // Always shown again, which undoes the box's own toggle when the change was refused or failed.
    refresh();
}

// ---- DBRadioGroupLink ----

DBRadioGroupLink::DBRadioGroupLink(DataSource& source, QString fieldName, QGroupBox* group, const QStringList& items,
                                   const QStringList& values, int columns, Dialogs& dialogs)
    : FieldDataLink(source, std::move(fieldName), group, dialogs), values_(values.isEmpty() ? items : values) {
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setVerticalSpacing(0);
    const int count = static_cast<int>(items.size());
    const int cols = std::max(1, columns);
    // Rounded up: 5 items in 2 columns give 3 per column, so items 0 to 2 fill column 0 and items
    // 3 and 4 fill column 1; no items give no buttons.
    const int perColumn = std::max(1, (count + cols - 1) / cols);
    for (int i = 0; i < count; ++i) {
        auto* button = new QRadioButton(items[i], group);
        // Exclusive by the field's value, so that no button can also be shown.
        button->setAutoExclusive(false);
        grid->addWidget(button, i % perColumn, i / perColumn);
        buttons_.push_back(button);
        connect(button, &QRadioButton::clicked, this, [this, i] { clicked(i); });
        guardWheel(button);
        // The link itself filters each button, for the Tab stop and the arrow keys below.
        button->installEventFilter(this);
    }
    refresh();
}

void DBRadioGroupLink::display(const QString& text, bool isNull) {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setChecked(!isNull && i < static_cast<std::size_t>(values_.size()) &&
                                text == values_[static_cast<int>(i)]);
    placeTabStop();
}

void DBRadioGroupLink::placeTabStop() {
    QRadioButton* stop = nullptr;
    for (QRadioButton* b : buttons_)
        if (b->hasFocus()) stop = b;
    for (QRadioButton* b : buttons_)
        if (!stop && b->isChecked()) stop = b;
    if (!stop && !buttons_.empty()) stop = buttons_.front();
    // The other buttons still take a click, but Tab passes them by.
    for (QRadioButton* b : buttons_) b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool DBRadioGroupLink::eventFilter(QObject* watched, QEvent* event) {
    const auto at = std::find(buttons_.begin(), buttons_.end(), watched);
    if (at != buttons_.end()) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            placeTabStop();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            int step = 0;
            if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Down)
                step = 1;
            else if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Up)
                step = -1;
            // The step wraps around the group: from index 0 with Left in a group of 4, (0 - 1 + 4)
            // % 4 gives index 3. Any modifier other than the keypad modifier leaves the key to the
            // default handling.
            if (step != 0 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                // Round the group, as the platform's radio groups do; the button
                // reached is chosen, which a refused change puts back.
                const int count = static_cast<int>(buttons_.size());
                const int index = static_cast<int>(at - buttons_.begin());
                QRadioButton* next = buttons_[static_cast<std::size_t>((index + step + count) % count)];
                next->setFocus(Qt::OtherFocusReason);
                // click() runs the same path as a mouse click: clicked(i) stores the value and
                // refreshes. Returning true keeps the button's own arrow handling from running as
                // well.
                next->click();
                return true;
            }
        }
    }
    return FieldDataLink::eventFilter(watched, event);
}

void DBRadioGroupLink::clicked(int index) {
    // A button with no stored value only shows the field again.
    if (index < values_.size() && beginChange()) {
        try {
            store(values_[index]);
        } catch (const SilentAbort&) {
        } catch (const std::exception& e) {
            showError(e);
        }
    }
    refresh();
}

// ---- DBComboBoxLink ----

DBComboBoxLink::DBComboBoxLink(DataSource& source, QString fieldName, QComboBox* combo, Dialogs& dialogs)
    : FieldDataLink(source, std::move(fieldName), combo, dialogs), combo_(combo) {
    // Must come before the lineEdit() calls below, since only an editable combo box has a line
    // edit.
    combo_->setEditable(true);
    // What is typed is what is stored: no completion, no list growing on Enter.
    combo_->setCompleter(nullptr);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    connect(combo_->lineEdit(), &QLineEdit::textEdited, this, &DBComboBoxLink::textTyped);
    connect(combo_, &QComboBox::activated, this, &DBComboBoxLink::activated);
    watchFocus(combo_);
    // The focus may leave through the combo box or its line edit, so both are watched.
    watchFocus(combo_->lineEdit());
    guardWheel(combo_);
    refresh();
}

void DBComboBoxLink::display(const QString& text, bool) {
    // findText gives -1 for text that is not in the list, and setCurrentIndex(-1) clears the
    // selection before the free text is set.
    const int index = combo_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (combo_->currentIndex() != index) combo_->setCurrentIndex(index);
    if (combo_->currentText() != text) {
        combo_->setEditText(text);
        combo_->lineEdit()->setCursorPosition(0);
    }
}

void DBComboBoxLink::applyReadOnly(bool readOnly) { combo_->lineEdit()->setReadOnly(readOnly); }

QString DBComboBoxLink::typedText() const { return combo_->currentText(); }

void DBComboBoxLink::activated(int index) {
    // Guards against an activation that happens while display sets the control.
    if (updating_) return;
    if (beginChange()) {
        try {
            // The chosen item's text is stored as it is, through the codec like typed text.
            store(combo_->itemText(index));
        } catch (const SilentAbort&) {
        } catch (const std::exception& e) {
            showError(e);
        }
    }
    refresh();
}

}  // namespace norva
