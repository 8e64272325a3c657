#pragma once
#include <stdexcept>

namespace ui {

// A mistake in an interface file or in what it connects to: the message names the file and the
// view.
class InterfaceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace ui
