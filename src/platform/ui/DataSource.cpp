/*
 * Reports whether the dataset is in edit or insert state, moves it into edit state when AutoEdit
 * allows, and keeps the controls' write-pending callbacks by id so that updateRecord can call each
 * one.
 */
#include "platform/ui/DataSource.h"

namespace norva {

bool DataSource::editing() const {
    const Dataset::State s = dataSet_->state();
    return s == Dataset::State::Edit || s == Dataset::State::Insert;
}

bool DataSource::edit() {
    if (editing()) return true;
    if (!AutoEdit || !dataSet_->active() || !dataSet_->canModify()) return false;
    dataSet_->edit();
    return editing();
}

void DataSource::updateRecord() {
    auto copy = editors_;  // writing may refresh controls that come and go
    for (auto& entry : copy) entry.second();
}

int DataSource::addEditor(std::function<void()> writePending) {
    editors_.emplace_back(nextId_, std::move(writePending));
    // Ids start at 1 and are never reused, so removing an old id cannot drop a newer editor.
    return nextId_++;
}

void DataSource::removeEditor(int id) {
    std::erase_if(editors_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace norva
