// SPDX-License-Identifier: MIT
#pragma once

#include "common/AppError.h"
#include "common/BlockWriter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

class StringLineStore;

// Raised when a view cannot be saved; the text names the file and the
// system's reason.
class EViewFile : public AppError {
public:
    using AppError::AppError;
};

inline constexpr const char *CannotCreateFileText = "Cannot create file \"%s\". %s";
inline constexpr const char *CannotWriteFileText = "Cannot write file \"%s\". %s";

// A file being written, through a buffer. Replaces a file of that name.
// Every failure, of the writes and of the close too, raises EViewFile, so a
// full disk never passes for a saved view. Once a file grows past one buffer,
// a thread of its own writes each full buffer while the next is filled.
class ViewFileWriter {
public:
    explicit ViewFileWriter(const std::string &path);
    ~ViewFileWriter();
    ViewFileWriter(const ViewFileWriter &) = delete;
    ViewFileWriter &operator=(const ViewFileWriter &) = delete;

    void Write(const char *data, std::size_t length);
    // Free room in the buffer, at least minimum bytes (at most the buffer's
    // size): what is put there goes to the file through commit.
    std::span<char> Room(std::size_t minimum);
    void Commit(std::size_t length) { out_.Fill(length); }
    // Writes what is buffered and closes the file.
    void Finish();

private:
    // Hands the buffer to the writing thread, started with the first one.
    void flush();
    // Waits until what was handed over is written.
    void settle();
    void writeOut(const char *data, std::size_t length);
    [[noreturn]] void fail(int error);

    std::string path_;
    int fd_ = -1;
    BlockWriter out_;
};

// Writes text cut into lines, each line followed by CR LF: CR, LF and CR LF
// all end a line, a zero byte ends the text, and a last line without a break
// gets one.
class LineFileText {
public:
    explicit LineFileText(ViewFileWriter &out) : out_(out) {}
    void Feed(const char *text, std::size_t length);
    void Finish();

private:
    ViewFileWriter &out_;
    bool ended_ = false;
    bool lineOpen_ = false;
    bool afterCR_ = false;
};

// Hands a view's byte count bytes to take as the runs they are held in, in
// order, without copying them.
using ViewByteRuns = std::function<void(
    std::int64_t byteCount, const std::function<void(const std::uint8_t *run, std::size_t length)> &take)>;

// A hex view's bytes to a file: as characters (cut into lines as above) or
// as one line of upper-case hex digit pairs. The view is read where it is
// held, run by run, never copied whole.
void SaveBytesAsChar(const std::string &path, std::int64_t byteCount, const ViewByteRuns &runs);
void SaveBytesAsHex(const std::string &path, std::int64_t byteCount, const ViewByteRuns &runs);
// The String View's lines to a file, each followed by CR LF.
void SaveLines(const std::string &path, const StringLineStore &lines);
