#pragma once
// A read-only Qt table model over a dataset, showing chosen fields by name.
// It follows the dataset's listeners; a bound view's selection moves the
// dataset's current record and follows it back.
#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

#include "platform/dataset/Dataset.h"
#include "platform/ui/Dialogs.h"

class QAbstractItemView;

namespace norva {

class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DatasetTableModel(Dataset& dataset, QStringList fieldNames, QObject* parent = nullptr);
    ~DatasetTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    Dataset& dataset() const { return *dataset_; }

    // Makes the view show this model; Tab leaves the view, and a table's column
    // titles are left-aligned, cut at their end and never bold. A row chosen in
    // the view becomes the dataset's current record. A refused move (e.g. a save
    // that fails its checks) shows its error through `dialogs` and puts the
    // selection back.
    void bindView(QAbstractItemView* view, Dialogs& dialogs);

signals:
    // The dataset's current record moved to this 0-based row (-1: none).
    void currentRecordChanged(int row);

private:
    void onDatasetEvent(Dataset::Event event, int field);
    void resolveFields();
    void selectCurrentInView();
    void onViewRowChosen(int viewRow);
    void moveToViewRow(int viewRow);
    bool inserting() const;
    int currentViewRow() const;

    Dataset* dataset_;
    QStringList names_;
    std::vector<int> fieldIndex_;  // per column; -1 when the dataset has no such field
    int listenerId_ = 0;
    QPointer<QAbstractItemView> view_;
    Dialogs* dialogs_ = nullptr;
    bool syncing_ = false;
};

}  // namespace norva
