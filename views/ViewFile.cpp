#include "views/ViewFile.h"

#include "config/HexText.h"
#include "views/StringLineStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t BufferBytes = 256 * 1024;
constexpr std::int64_t ReadBytes = 64 * 1024;
constexpr char LineBreak[] = "\r\n";

// The two "%s" of a text, filled in order.
std::string fill(const char *format, const std::string &first, const std::string &second)
{
    std::string text = format;
    for (const std::string *value : {&first, &second}) {
        const std::size_t at = text.find("%s");
        if (at == std::string::npos)
            break;
        text.replace(at, 2, *value);
    }
    return text;
}

} // namespace

ViewFileWriter::ViewFileWriter(const std::string &path) : path_(path)
{
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw EViewFile(fill(CannotCreateFileText, path, std::strerror(errno)));
    buffer_.resize(BufferBytes);
}

ViewFileWriter::~ViewFileWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void ViewFileWriter::fail(int error)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    throw EViewFile(fill(CannotWriteFileText, path_, std::strerror(error)));
}

void ViewFileWriter::write(const char *data, std::size_t length)
{
    if (used_ + length > buffer_.size())
        flush();
    if (length >= buffer_.size()) {
        writeOut(data, length);
        return;
    }
    std::memcpy(buffer_.data() + used_, data, length);
    used_ += length;
}

void ViewFileWriter::flush()
{
    writeOut(buffer_.data(), used_);
    used_ = 0;
}

void ViewFileWriter::writeOut(const char *data, std::size_t left)
{
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void ViewFileWriter::finish()
{
    flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(errno);
}

void LineFileText::feed(const char *text, std::size_t length)
{
    const char *end = text + length;
    while (!ended_ && text < end) {
        // The bytes up to the next CR, LF or zero go out as they are.
        const char *stop = text;
        while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\0')
            ++stop;
        if (stop > text) {
            out_.write(text, static_cast<std::size_t>(stop - text));
            lineOpen_ = true;
            afterCR_ = false;
        }
        if (stop == end)
            return;
        const char byte = *stop;
        text = stop + 1;
        if (byte == '\0') {
            ended_ = true;
        } else if (byte == '\n' && afterCR_) {
            afterCR_ = false;
        } else {
            out_.write(LineBreak, 2);
            lineOpen_ = false;
            afterCR_ = byte == '\r';
        }
    }
}

void LineFileText::finish()
{
    if (lineOpen_)
        out_.write(LineBreak, 2);
    lineOpen_ = false;
    ended_ = true;
}

void SaveBytesAsChar(const std::string &path, std::int64_t byteCount, const ViewByteReader &read)
{
    ViewFileWriter file(path);
    LineFileText text(file);
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min(byteCount, ReadBytes)));
    for (std::int64_t position = 0; position < byteCount;) {
        const std::int64_t count = std::min(byteCount - position, ReadBytes);
        read(position, count, piece.data());
        text.feed(reinterpret_cast<const char *>(piece.data()), static_cast<std::size_t>(count));
        position += count;
    }
    text.finish();
    file.finish();
}

void SaveBytesAsHex(const std::string &path, std::int64_t byteCount, const ViewByteReader &read)
{
    ViewFileWriter file(path);
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min(byteCount, ReadBytes)));
    std::vector<char> digits(piece.size() * 2);
    for (std::int64_t position = 0; position < byteCount;) {
        const std::int64_t count = std::min(byteCount - position, ReadBytes);
        read(position, count, piece.data());
        const char *end = writeHexPairs(piece.data(), static_cast<std::size_t>(count), digits.data());
        file.write(digits.data(), static_cast<std::size_t>(end - digits.data()));
        position += count;
    }
    if (byteCount > 0)
        file.write(LineBreak, 2);
    file.finish();
}

void SaveLines(const std::string &path, const StringLineStore &lines)
{
    ViewFileWriter file(path);
    std::string line;
    for (std::int64_t i = 0; i < lines.lineCount(); ++i) {
        lines.readLine(i, line);
        file.write(line.data(), line.size());
        file.write(LineBreak, 2);
    }
    file.finish();
}
