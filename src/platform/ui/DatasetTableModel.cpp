#include "platform/ui/DatasetTableModel.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QProxyStyle>
#include <QStyleOptionHeader>
#include <QTableView>

namespace norva {

namespace {

// Column titles cut at their end with an ellipsis when the column is too narrow
// (the platform's own style clips them at the border).
class TitleStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_HeaderLabel) {
            if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
                QStyleOptionHeader title(*header);
                title.text = header->fontMetrics.elidedText(header->text, Qt::ElideRight, header->rect.width());
                QProxyStyle::drawControl(element, &title, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

DatasetTableModel::DatasetTableModel(Dataset& dataset, QStringList fieldNames, QObject* parent)
    : QAbstractTableModel(parent), dataset_(&dataset), names_(std::move(fieldNames)) {
    resolveFields();
    listenerId_ =
        dataset_->addListener([this](Dataset&, Dataset::Event event, int field) { onDatasetEvent(event, field); });
}

DatasetTableModel::~DatasetTableModel() { dataset_->removeListener(listenerId_); }

void DatasetTableModel::resolveFields() {
    fieldIndex_.assign(static_cast<size_t>(names_.size()), -1);
    if (!dataset_->active()) return;
    for (int c = 0; c < names_.size(); ++c) {
        if (const Field* f = dataset_->findField(names_[c].toStdString()))
            fieldIndex_[static_cast<size_t>(c)] = f->index();
    }
}

bool DatasetTableModel::inserting() const { return dataset_->state() == Dataset::State::Insert; }

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !dataset_->active()) return 0;
    // A record being inserted shows as a row of its own at its place.
    return dataset_->recordCount() + (inserting() ? 1 : 0);
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    int field = fieldIndex_[static_cast<size_t>(index.column())];
    if (field < 0 || index.row() >= rowCount()) return {};
    int row = index.row();
    if (inserting()) {
        int pos = dataset_->recNo() - 1;
        if (row == pos) return QString::fromStdString(dataset_->field(field).asString());
        if (row > pos) --row;
    }
    return QString::fromStdString(dataset_->textAt(row, field));
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < names_.size() ? QVariant(names_[section]) : QVariant();
    return {};
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void DatasetTableModel::onDatasetEvent(Dataset::Event event, int field) {
    switch (event) {
    case Dataset::Event::Opened:
    case Dataset::Event::Closed:
    case Dataset::Event::RowsChanged:
    case Dataset::Event::StateChanged:
        beginResetModel();
        resolveFields();
        endResetModel();
        selectCurrentInView();
        break;
    case Dataset::Event::FieldChanged: {
        int row = dataset_->recNo() - 1;
        if (row < 0 || row >= rowCount()) break;
        for (int c = 0; c < names_.size(); ++c) {
            if (field < 0 || fieldIndex_[static_cast<size_t>(c)] == field)
                emit dataChanged(index(row, c), index(row, c), {Qt::DisplayRole});
        }
        break;
    }
    case Dataset::Event::Scrolled:
        selectCurrentInView();
        break;
    }
}

void DatasetTableModel::bindView(QAbstractItemView* view, Dialogs& dialogs) {
    view_ = view;
    dialogs_ = &dialogs;
    view->setModel(this);
    // Tab leaves the grid: it would walk the cells and with them the current record.
    view->setTabKeyNavigation(false);
    if (auto* table = qobject_cast<QTableView*>(view)) {
        // Titles read from their start and are cut at their end: never bold for a
        // selected row (the bold face is wider than the width the cut was made for),
        // never centred.
        QHeaderView* titles = table->horizontalHeader();
        titles->setHighlightSections(false);
        titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* style = new TitleStyle;
        style->setParent(titles);
        titles->setStyle(style);
    }
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (!syncing_ && current.isValid()) onViewRowChosen(current.row());
            });
    selectCurrentInView();
}

void DatasetTableModel::selectCurrentInView() {
    int row = currentViewRow();
    emit currentRecordChanged(row);
    if (!view_ || !view_->selectionModel()) return;
    syncing_ = true;
    if (row >= 0 && row < rowCount()) {
        int column = view_->currentIndex().isValid() ? view_->currentIndex().column() : 0;
        view_->selectionModel()->setCurrentIndex(index(row, column),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        view_->selectionModel()->clear();
    }
    syncing_ = false;
}

void DatasetTableModel::onViewRowChosen(int viewRow) {
    if (!dataset_->active() || viewRow == currentViewRow()) return;
    try {
        moveToViewRow(viewRow);
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        if (dialogs_) dialogs_->standardError(e.what());
    }
    // The dataset decides where it stands; the selection follows it. A mouse press
    // announces the clicked row as current before it selects that row, and a box
    // shown meanwhile ends before the press does: the view is put right again once
    // it has finished the click.
    selectCurrentInView();
    QMetaObject::invokeMethod(this, &DatasetTableModel::selectCurrentInView, Qt::QueuedConnection);
}

int DatasetTableModel::currentViewRow() const { return dataset_->active() ? dataset_->recNo() - 1 : -1; }

void DatasetTableModel::moveToViewRow(int viewRow) {
    Dataset& ds = *dataset_;
    const Dataset::State before = ds.state();
    if (before != Dataset::State::Edit && before != Dataset::State::Insert) {
        ds.setRecNo(viewRow + 1);
        return;
    }
    // Leaving a record being edited or inserted saves it first (or drops it
    // when unchanged); a save may move it, so the chosen row is found again
    // among the rows as they stand afterwards.
    const int place = ds.recNo() - 1;  // of the record being edited or inserted
    const bool saving = ds.modified();
    if (saving)
        ds.post();
    else
        ds.cancel();
    if (viewRow == place) return;  // the record itself: it stays current wherever the save put it
    // An edited record stays (moved, perhaps, by the save); an inserted one stays only when saved.
    const bool recordStays = before == Dataset::State::Edit || saving;
    const int rowWithout = viewRow > place ? viewRow - 1 : viewRow;
    const int savedAt = ds.recNo() - 1;
    const int target = recordStays && rowWithout >= savedAt ? rowWithout + 1 : rowWithout;
    ds.setRecNo(target + 1);
}

}  // namespace norva
