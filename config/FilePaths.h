// SPDX-License-Identifier: MIT
#pragma once
// Small questions about file names that the settings code asks.
#include <sys/stat.h>

#include <string>

// True when the name stands for something that exists and is not a folder.
inline bool fileExists(const std::string &fileName)
{
    struct stat status {};
    return ::stat(fileName.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// The folder part of a file name: "." when it has none, "/" for the root.
inline std::string folderOf(const std::string &fileName)
{
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}
