#include "app/ExportRunner.h"

namespace norva {

// New-record defaults of a definition.
void ExportRunner::TQueryAfterInsert(Dataset& /*DataSet*/) {}

// Required-field checks of a definition before it is saved.
void ExportRunner::TQueryBeforePost(Dataset& /*DataSet*/) {}

}  // namespace norva
