// Stands in for HeadDetail.cpp until the header/detail writer is built, so that
// the program links; src/app/CMakeLists.txt leaves this file out once HeadDetail.cpp exists.
#include "app/ExportRunner.h"

#include <stdexcept>

namespace norva {

void ExportRunner::run_HeadDetail(bool)
{
    throw std::runtime_error("The RAW header/detail export is not available in this build");
}

}  // namespace norva
