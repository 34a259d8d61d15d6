#pragma once
// A data pipeline: the report's view of one dataset under a user name that
// templates bind to. It opens the dataset when the report needs it and it is
// closed, and never closes it.
#include <string>

#include "platform/dataset/Dataset.h"

namespace norva {

class DataPipeline {
public:
    DataPipeline(std::string userName, Dataset& dataset) : userName_(std::move(userName)), dataset_(&dataset) {}

    const std::string& userName() const { return userName_; }
    Dataset& dataset() const { return *dataset_; }

    // The dataset, opened first when it is closed.
    Dataset& ready() const {
        if (!dataset_->active()) dataset_->open();
        return *dataset_;
    }

private:
    std::string userName_;
    Dataset* dataset_;
};

}  // namespace norva
