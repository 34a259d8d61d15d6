#pragma once
// The link between a dataset and the controls that show and edit its current
// record. AutoEdit decides whether a change in a control may put the record
// into edit state by itself; controls with a typed value not yet written
// register here so that a save or a move writes it first.
#include <functional>
#include <utility>
#include <vector>

#include "platform/dataset/Dataset.h"

namespace norva {

class DataSource {
    Dataset* dataSet_;

public:
    explicit DataSource(Dataset& dataSet, bool autoEdit = true) : dataSet_(&dataSet), AutoEdit(autoEdit) {}
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    Dataset& dataSet() const { return *dataSet_; }
    bool AutoEdit;

    // True when the current record is being edited or inserted.
    bool editing() const;
    // A control wants to change the record: with AutoEdit a record in browse
    // state goes into edit state (on an empty table: insert). True when the
    // record is in edit or insert state afterwards. Failures pass out.
    bool edit();
    // Every bound control writes its typed, not yet written value into the
    // record. A value the field refuses passes out as an exception.
    void updateRecord();

    int addEditor(std::function<void()> writePending);
    void removeEditor(int id);

private:
    std::vector<std::pair<int, std::function<void()>>> editors_;
    int nextId_ = 1;
};

}  // namespace norva
