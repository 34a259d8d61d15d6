#pragma once
// Builds parameter.db files for tests: the delivered tables `query` and `parameter`,
// before the start-up upgrade or in their current form, and rows in them.
#include "SqliteFile.h"

#include <filesystem>
#include <string>

namespace norva::test {

enum class ParameterDbSchema {
    PreUpgrade,  // query without the six newer columns, parameter with its seven columns
    Current,     // every column, parameter as the start-up rebuild leaves it
};

struct ParameterDbOptions {
    ParameterDbSchema schema = ParameterDbSchema::Current;
    // PreUpgrade only: give the delivered parameter table its key on ExtractPath.
    bool parameterKey = true;
};

// Creates the file with both tables and no rows (an existing file is replaced).
void createParameterDb(const std::filesystem::path& file, const ParameterDbOptions& options = {});

// Base columns of `query` that every delivered file has, in order.
const std::vector<std::string>& queryBaseColumns();
// Columns that the start-up upgrade adds to `query`, in the order it adds them.
const std::vector<std::string>& queryNewerColumns();
// Columns of `parameter` after the rebuild, in order.
const std::vector<std::string>& parameterColumns();

// Row helpers; columns not named keep their defaults.
void addDefinition(const std::filesystem::path& file, const SqlRow& row);
void addSettings(const std::filesystem::path& file, const SqlRow& row);

}  // namespace norva::test
