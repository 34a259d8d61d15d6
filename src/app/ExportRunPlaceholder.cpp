// Stands in for ExportRun.cpp until the export routines are built, so that the
// program links; src/app/CMakeLists.txt leaves this file out once ExportRun.cpp exists.
#include "app/ExportRunner.h"

#include <stdexcept>

namespace norva {

void ExportRunner::BTestClick()
{
    throw std::runtime_error("Exporting is not available in this build");
}

}  // namespace norva
