// SPDX-License-Identifier: MIT
#pragma once

#include "common/AppError.h"

#include <string>

// Texts of the serial layer's errors; EComPort adds the error code.
namespace ComErrorText {
inline constexpr const char *Open = "Unable to open com port";
inline constexpr const char *SetState = "SetCommState function failed";
inline constexpr const char *Escape = "EscapeCommFunction function failed";
inline constexpr const char *ModemStatus = "GetCommModemStatus function failed";
inline constexpr const char *Purge = "PurgeComm function failed";
inline constexpr const char *Write = "WriteFile function failed";
inline constexpr const char *Read = "ReadFile function failed";
} // namespace ComErrorText

// A failure of the serial layer: what() is the text followed by
// " (win error code: N)" with N the errno value, and the hint on a line of its
// own when there is one.
class EComPort : public AppError {
public:
    EComPort(const char *text, int code, const std::string &hint = {});
    int Code() const { return code_; }

private:
    int code_;
};

// What a user lacking the rights to open the device at path can do: join the
// group that owns it (usually dialout).
std::string PermissionHint(const std::string &path);

// "text (win error code: N)": how every error of the port reads.
std::string ComErrorWithCode(const char *text, int code);
