// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>

// The one exception type that handlers throw: it carries the text that the
// window's error box shows. Subsystems derive their own kinds from it.
class AppError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
