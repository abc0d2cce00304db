// SPDX-License-Identifier: MIT
#pragma once
// A file's bytes, read whole, or written whole so that a failure or a kill
// halfway leaves the old file whole.

#include <ctime>
#include <functional>
#include <string>

// The name every temporary file of a save starts with; mkstemp adds six characters.
inline constexpr const char *kSaveTemporaryPrefix = ".oxaport-save-";
// A temporary file older than this is left over from a save that was killed;
// a younger one may be another instance's save in progress.
inline constexpr std::time_t kStaleSaveAgeSeconds = 60;

// Makes the temporary file from a template ending in XXXXXX, as mkstemp does:
// the open descriptor, or -1 with errno set.
using TemporaryFileMaker = std::function<int(std::string &Template)>;

// The file's bytes. Only a regular file is read: a FIFO or a device could
// block the program or never end. Raises "Cannot open file ..." with the
// system's reason.
std::string ReadFileBytes(const std::string &FileName);

// Replaces the file's bytes (a link's target, so the link stays a link). The
// new bytes go to a temporary file beside it, renamed over the old one; where
// no file can be made beside it (EACCES, EPERM, EROFS: a shared file in a
// folder its users cannot write), an existing file is rewritten in place.
// Raises "Cannot create file ..." or "Cannot write file ..." with the system's reason.
void ReplaceFileBytes(const std::string &FileName, const std::string &Bytes,
                      const TemporaryFileMaker &MakeTemporary = {});

// Removes this program's temporary save files in the folder that were last
// written before Now - kStaleSaveAgeSeconds; nothing else.
void RemoveStaleSaveFiles(const std::string &Folder, std::time_t Now);
