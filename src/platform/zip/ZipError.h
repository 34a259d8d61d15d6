#pragma once
// A packing failure. The message names the file or folder concerned and the cause.
#include <stdexcept>

namespace norva {

class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace norva
