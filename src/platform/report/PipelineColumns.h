#pragma once
// Where the designer learns the columns of a pipeline's data. Without one of
// its own the designer asks the report's pipelines: an open dataset's columns
// are known, and Run query opens a closed dataset.
#include <optional>
#include <string>
#include <vector>

namespace norva {

class PipelineColumns {
public:
    virtual ~PipelineColumns() = default;
    // The columns known without running a query; nullopt when they are not known.
    virtual std::optional<std::vector<std::string>> known(const std::string& pipeline) const = 0;
    // Runs the pipeline's query and returns its columns; raises with the database's message.
    virtual std::vector<std::string> run(const std::string& pipeline) = 0;
};

}  // namespace norva
