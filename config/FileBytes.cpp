// SPDX-License-Identifier: MIT
#include "config/FileBytes.h"

#include "common/AppError.h"
#include "common/BlockWriter.h"
#include "config/FilePaths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each message opens a quotation mark that the throw closes after the file name, before the
// reason.
const char *const kCannotOpenFile = "Cannot open file \"";
const char *const kCannotCreateFile = "Cannot create file \"";
const char *const kCannotWriteFile = "Cannot write file \"";
const char *const kNotARegularFile = "It is not a regular file.";

std::string systemReason(int error)
{
    return std::strerror(error);
}

// The file a save replaces: a link's target, so that the link stays a link.
std::string savedFileName(const std::string &fileName)
{
    struct stat status {};
    if (::lstat(fileName.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return fileName;
    // With a null buffer realpath allocates the result, so it is freed after the copy. A link it
    // cannot resolve gives back the name unchanged.
    char *target = ::realpath(fileName.c_str(), nullptr);
    if (!target)
        return fileName;
    std::string resolved = target;
    std::free(target);
    return resolved;
}

// Accepts only the 14-character prefix followed by six letters or digits: an ending a1B2c3 passes,
// a1B2c or a1B2c_ does not. RemoveStaleSaveFiles deletes by this test, so loosening it would let
// other files be removed.
bool isSaveTemporaryName(const char *name)
{
    const std::size_t prefix = std::strlen(kSaveTemporaryPrefix);
    if (std::strncmp(name, kSaveTemporaryPrefix, prefix) != 0 || std::strlen(name) != prefix + 6)
        return false;
    for (const char *c = name + prefix; *c; ++c) {
        const bool letterOrDigit =
            (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (!letterOrDigit)
            return false;
    }
    return true;
}

// The error number is passed in, since a close or unlink made before the throw may change errno.
[[noreturn]] void failWrite(const std::string &fileName, int error)
{
    throw AppError(kCannotWriteFile + fileName + "\". " + systemReason(error));
}

// The fallback where no file can be made beside the target: the old bytes are
// overwritten. Room is taken first, so a full disk costs nothing of the old file.
void rewriteInPlace(const std::string &fileName, const std::string &target, const std::string &bytes,
                    int whyNotBeside)
{
    // Without O_CREAT a missing target fails with ENOENT; without O_TRUNC the old bytes survive
    // until room is reserved. O_NONBLOCK keeps the open from waiting on a FIFO that has no reader.
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        // No file there to rewrite: the reason no new one could be made counts.
        const int error = errno == ENOENT ? whyNotBeside : errno;
        throw AppError(kCannotCreateFile + fileName + "\". " + systemReason(error));
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw AppError(kCannotWriteFile + fileName + "\". " + kNotARegularFile);
    }
    const auto size = static_cast<off_t>(bytes.size());
    // Only a growing file needs room: 60 to 100 bytes reserves 100, 100 to 60 reserves nothing.
    // posix_fallocate returns its error number and does not set errno.
    int error = size > status.st_size ? ::posix_fallocate(descriptor, 0, size) : 0;
    if (error == EOPNOTSUPP || error == EINVAL)
        error = 0; // a file system that cannot reserve: write as it comes
    if (error == 0)
        error = WriteAll(descriptor, bytes.data(), bytes.size());
    // Cuts off the old tail: 60 bytes written over 100 would otherwise leave 40 old ones behind
    // them.
    if (error == 0 && !(::ftruncate(descriptor, size) == 0 && ::fsync(descriptor) == 0))
        error = errno;
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    if (error != 0)
        failWrite(fileName, error);
}

// A new file gets the permissions open() would give it; a replaced one keeps its own.
mode_t modeFor(const std::string &target)
{
    struct stat old {};
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    if (::stat(target.c_str(), &old) == 0)
        return old.st_mode & 07777;
    // The umask can only be read by setting it, so it is put back at once. With 022 a new file
    // gets 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::string ReadFileBytes(const std::string &FileName)
{
    // O_NONBLOCK lets the open of a FIFO return, so that the check below can refuse it. The check
    // uses the descriptor, so the file tested is the file read.
    const int descriptor = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        throw AppError(kCannotOpenFile + FileName + "\". " + systemReason(errno));
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw AppError(kCannotOpenFile + FileName + "\". " + kNotARegularFile);
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // Taken before the close, which may change errno.
            const std::string reason = systemReason(errno);
            ::close(descriptor);
            throw AppError(kCannotOpenFile + FileName + "\". " + reason);
        }
        if (count == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return bytes;
}

void ReplaceFileBytes(const std::string &FileName, const std::string &Bytes,
                      const TemporaryFileMaker &MakeTemporary)
{
    const std::string target = savedFileName(FileName);
    const std::string folder = folderOf(target);
    RemoveStaleSaveFiles(folder, std::time(nullptr));
    // Lies in the target's folder, so the rename stays within one file system and replaces the
    // target in one step. mkstemp puts the final name into this string.
    std::string temporary = folder + "/" + kSaveTemporaryPrefix + "XXXXXX";
    const int descriptor = MakeTemporary ? MakeTemporary(temporary) : ::mkstemp(temporary.data());
    if (descriptor < 0) {
        const int error = errno;
        // Only a refused permission or a read-only file system leads to the rewrite in place;
        // other errors, such as a full disk, raise with the old file untouched.
        if (error == EACCES || error == EPERM || error == EROFS) {
            rewriteInPlace(FileName, target, Bytes, error);
            return;
        }
        throw AppError(kCannotCreateFile + FileName + "\". " + systemReason(error));
    }
    // mkstemp creates the file for its owner alone, so the mode is set before the rename shows it
    // under the target's name.
    int error = ::fchmod(descriptor, modeFor(target)) == 0 ? 0 : errno;
    if (error == 0)
        error = WriteAll(descriptor, Bytes.data(), Bytes.size());
    // The bytes must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (error == 0 && ::fsync(descriptor) != 0)
        error = errno;
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    // The target is unchanged when a step fails, so removing the temporary file is the whole
    // clean-up.
    if (error != 0) {
        ::unlink(temporary.c_str());
        failWrite(FileName, error);
    }
}

void RemoveStaleSaveFiles(const std::string &Folder, std::time_t Now)
{
    // A folder that cannot be read is passed over, so the clean-up does not stop a save.
    DIR *folder = ::opendir(Folder.c_str());
    if (!folder)
        return;
    const int folderDescriptor = ::dirfd(folder);
    while (const dirent *entry = ::readdir(folder)) {
        if (!isSaveTemporaryName(entry->d_name))
            continue;
        struct stat status {};
        if (::fstatat(folderDescriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(status.st_mode))
            continue;
        // Strictly older: with Now at 1000, a file written at 939 goes and one at 940 stays.
        if (status.st_mtime < Now - kStaleSaveAgeSeconds)
            ::unlinkat(folderDescriptor, entry->d_name, 0);
    }
    ::closedir(folder);
}
