#include "platform/ui/DataControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace norva {

// ---- FieldDataLink ----

FieldDataLink::FieldDataLink(DataSource& source, QString fieldName, QWidget* control, Dialogs& dialogs)
    : QObject(control), source_(&source), fieldName_(std::move(fieldName)), control_(control), dialogs_(&dialogs)
{
    listenerId_ = source_->dataSet().addListener(
        [this](Dataset&, Dataset::Event event, int field) { onDatasetEvent(event, field); });
    editorId_ = source_->addEditor([this] { updateRecord(); });
}

FieldDataLink::~FieldDataLink()
{
    source_->removeEditor(editorId_);
    source_->dataSet().removeListener(listenerId_);
    if (chained_)
        source_->dataSet().beforePost = std::move(chainedBeforePost_);
}

Field* FieldDataLink::field() const
{
    Dataset& ds = source_->dataSet();
    return ds.active() ? ds.findField(fieldName_.toStdString()) : nullptr;
}

bool FieldDataLink::canChange() const
{
    const Dataset& ds = source_->dataSet();
    if (!ds.active() || !field())
        return false;
    return source_->editing() || (source_->AutoEdit && ds.canModify());
}

QString FieldDataLink::shownText(bool& isNull) const
{
    const Field* f = field();
    isNull = !f || f->isNull();
    if (isNull)
        return {};
    std::string text = f->asString();
    if (codec_.toShown && !text.empty()) {
        try {
            text = codec_.toShown(text);
        } catch (const std::exception&) {
            // A value this user cannot read back shows as nothing; it stays stored as it is.
            text.clear();
        }
    }
    return QString::fromStdString(text);
}

void FieldDataLink::refresh()
{
    pending_ = false;
    bool isNull = true;
    const QString text = shownText(isNull);
    updating_ = true;
    display(text, isNull);
    applyReadOnly(!canChange());
    updating_ = false;
}

void FieldDataLink::onDatasetEvent(Dataset::Event event, int fieldIndex)
{
    if (!control_)
        return;
    if (starting_) {
        // The edit this control started: its typed text stays on show.
        updating_ = true;
        applyReadOnly(!canChange());
        updating_ = false;
        return;
    }
    if (event == Dataset::Event::FieldChanged && fieldIndex >= 0) {
        const Field* f = field();
        if (!f || f->index() != fieldIndex)
            return;
    }
    refresh();
}

void FieldDataLink::textTyped()
{
    if (updating_)
        return;
    if (!beginChange()) {
        refresh();
        return;
    }
    pending_ = true;
}

bool FieldDataLink::beginChange()
{
    if (source_->editing())
        return true;
    bool ok = false;
    starting_ = true;
    try {
        ok = canChange() && source_->edit();
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        starting_ = false;
        showError(e);
    }
    starting_ = false;
    return ok;
}

void FieldDataLink::store(const QString& shown)
{
    Field* f = field();
    if (!f)
        return;
    std::string text = shown.toStdString();
    if (codec_.toStored)
        text = codec_.toStored(text);
    f->setString(std::move(text));
}

void FieldDataLink::updateRecord()
{
    if (!pending_)
        return;
    store(typedText());
    pending_ = false;
}

void FieldDataLink::showError(const std::exception& e)
{
    dialogs_->standardError(e.what());
}

void FieldDataLink::watchFocus(QObject* watched)
{
    watched->installEventFilter(this);
}

bool FieldDataLink::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && pending_ && !reporting_) {
        // Only a move of the focus inside the window writes: not another
        // window's activation (a box, a menu, another application).
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            reporting_ = true;
            try {
                updateRecord();
            } catch (const SilentAbort&) {
            } catch (const std::exception& e) {
                showError(e);
            }
            reporting_ = false;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FieldDataLink::setCodec(TextCodec codec)
{
    codec_ = std::move(codec);
    if (!chained_ && codec_.isStored && codec_.toStored) {
        Dataset& ds = source_->dataSet();
        chainedBeforePost_ = ds.beforePost;
        chained_ = true;
        ds.beforePost = [this, before = chainedBeforePost_](Dataset& d) {
            if (before)
                before(d);
            storeFoundValueInCodecForm(d);
        };
    }
    if (control_)
        refresh();
}

void FieldDataLink::storeFoundValueInCodecForm(Dataset& ds)
{
    Field* f = ds.findField(fieldName_.toStdString());
    if (!f || f->isNull())
        return;
    const std::string stored = f->asString();
    if (!stored.empty() && !codec_.isStored(stored))
        f->setString(codec_.toStored(stored));
}

// ---- DBEditLink ----

DBEditLink::DBEditLink(DataSource& source, QString fieldName, QLineEdit* edit, Dialogs& dialogs)
    : FieldDataLink(source, std::move(fieldName), edit, dialogs), edit_(edit)
{
    connect(edit_, &QLineEdit::textEdited, this, &DBEditLink::textTyped);
    watchFocus(edit_);
    refresh();
}

void DBEditLink::display(const QString& text, bool)
{
    if (edit_->text() != text)
        edit_->setText(text);
    edit_->setModified(false);
}

void DBEditLink::applyReadOnly(bool readOnly)
{
    edit_->setReadOnly(readOnly);
}

QString DBEditLink::typedText() const
{
    return edit_->text();
}

// ---- DBMemoLink ----

DBMemoLink::DBMemoLink(DataSource& source, QString fieldName, QPlainTextEdit* memo, Dialogs& dialogs)
    : FieldDataLink(source, std::move(fieldName), memo, dialogs), memo_(memo)
{
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(memo_, &QPlainTextEdit::textChanged, this, &DBMemoLink::textTyped);
    watchFocus(memo_);
    refresh();
}

void DBMemoLink::display(const QString& text, bool)
{
    if (memo_->toPlainText() != text)
        memo_->setPlainText(text);
}

void DBMemoLink::applyReadOnly(bool readOnly)
{
    memo_->setReadOnly(readOnly);
}

QString DBMemoLink::typedText() const
{
    return memo_->toPlainText();
}

// ---- DBCheckBoxLink ----

DBCheckBoxLink::DBCheckBoxLink(DataSource& source, QString fieldName, QCheckBox* box, Dialogs& dialogs)
    : FieldDataLink(source, std::move(fieldName), box, dialogs), box_(box)
{
    connect(box_, &QCheckBox::clicked, this, &DBCheckBoxLink::clicked);
    refresh();
}

void DBCheckBoxLink::display(const QString& text, bool isNull)
{
    Qt::CheckState state = Qt::PartiallyChecked;
    if (!field())
        state = Qt::Unchecked;  // nothing to show: a closed dataset
    else if (!isNull && text == QLatin1String("1"))
        state = Qt::Checked;
    else if (!isNull && text == QLatin1String("0"))
        state = Qt::Unchecked;
    box_->setCheckState(state);
}

void DBCheckBoxLink::clicked()
{
    // The box has toggled itself already; the field decides what it shows.
    bool isNull = true;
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
    refresh();
}

// ---- DBRadioGroupLink ----

DBRadioGroupLink::DBRadioGroupLink(DataSource& source, QString fieldName, QGroupBox* group, const QStringList& items,
                                   const QStringList& values, int columns, Dialogs& dialogs)
    : FieldDataLink(source, std::move(fieldName), group, dialogs), values_(values.isEmpty() ? items : values)
{
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setVerticalSpacing(0);
    const int count = static_cast<int>(items.size());
    const int cols = std::max(1, columns);
    const int perColumn = std::max(1, (count + cols - 1) / cols);
    for (int i = 0; i < count; ++i) {
        auto* button = new QRadioButton(items[i], group);
        // Exclusive by the field's value, so that no button can also be shown.
        button->setAutoExclusive(false);
        grid->addWidget(button, i % perColumn, i / perColumn);
        buttons_.push_back(button);
        connect(button, &QRadioButton::clicked, this, [this, i] { clicked(i); });
    }
    refresh();
}

void DBRadioGroupLink::display(const QString& text, bool isNull)
{
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setChecked(!isNull && i < static_cast<std::size_t>(values_.size()) &&
                                text == values_[static_cast<int>(i)]);
}

void DBRadioGroupLink::clicked(int index)
{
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
    : FieldDataLink(source, std::move(fieldName), combo, dialogs), combo_(combo)
{
    combo_->setEditable(true);
    // What is typed is what is stored: no completion, no list growing on Enter.
    combo_->setCompleter(nullptr);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    connect(combo_->lineEdit(), &QLineEdit::textEdited, this, &DBComboBoxLink::textTyped);
    connect(combo_, &QComboBox::activated, this, &DBComboBoxLink::activated);
    watchFocus(combo_);
    watchFocus(combo_->lineEdit());
    refresh();
}

void DBComboBoxLink::display(const QString& text, bool)
{
    const int index = combo_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (combo_->currentIndex() != index)
        combo_->setCurrentIndex(index);
    if (combo_->currentText() != text)
        combo_->setEditText(text);
}

void DBComboBoxLink::applyReadOnly(bool readOnly)
{
    combo_->lineEdit()->setReadOnly(readOnly);
}

QString DBComboBoxLink::typedText() const
{
    return combo_->currentText();
}

void DBComboBoxLink::activated(int index)
{
    if (updating_)
        return;
    if (beginChange()) {
        try {
            store(combo_->itemText(index));
        } catch (const SilentAbort&) {
        } catch (const std::exception& e) {
            showError(e);
        }
    }
    refresh();
}

}  // namespace norva
