// SPDX-License-Identifier: MIT
#include "serial/ComError.h"

#include <grp.h>
#include <sys/stat.h>

std::string ComErrorWithCode(const char *text, int code)
{
    return std::string(text) + " (win error code: " + std::to_string(code) + ")";
}

EComPort::EComPort(const char *text, int code, const std::string &hint)
    : AppError(ComErrorWithCode(text, code) + (hint.empty() ? "" : "\n" + hint))
    , code_(code)
{
}

std::string PermissionHint(const std::string &path)
{
    // This name stays when the device cannot be examined or its group number has no name.
    std::string group = "dialout";
    struct stat device {};
    if (::stat(path.c_str(), &device) == 0) {
        // getgrgid returns storage that a later call may overwrite, so the name is copied at once.
        // A device owned by "uucp" gives a hint naming uucp.
        if (const struct group *owner = ::getgrgid(device.st_gid))
            group = owner->gr_name;
    }
    return "You need to be in the group \"" + group + "\" that owns " + path + " (sudo adduser $USER " + group
           + ", then log in again).";
}
