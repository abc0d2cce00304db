// SPDX-License-Identifier: MIT
#include "views/ViewFile.h"

#include "common/HexText.h"
#include "views/LineEnds.h"
#include "views/StringLineStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t BufferBytes = 1024 * 1024;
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

// The first byte from text on that the file must show otherwise than it is:
// a line end that is not part of a CR LF pair lying whole within sixteen bytes
// looked at together; end when there is none. Such pairs go to the file as
// they are, so lines that end in CR LF are passed over sixteen bytes at a time.
const char *nextLineByte(const char *text, const char *end)
{
#if defined(__SSE2__)
    for (; end - text >= 16; text += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
        const int mask = LineEndMask(sixteen);
        if (mask == 0)
            continue;
        const int cr = _mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8(0x0D)));
        const int lf = _mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8(0x0A)));
        // Only CR LF pairs: each LF right after a CR, no CR last, no NUL.
        if ((cr | lf) == mask && lf == ((cr << 1) & 0xFFFF) && (cr & 0x8000) == 0)
            continue;
        return text + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (text < end && !EndsLine(static_cast<std::uint8_t>(*text)))
        ++text;
    return text;
}

} // namespace

ViewFileWriter::ViewFileWriter(const std::string &path) : path_(path), out_(BufferBytes)
{
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw EViewFile(fill(CannotCreateFileText, path, std::strerror(errno)));
}

ViewFileWriter::~ViewFileWriter()
{
    out_.Stop();
    if (fd_ >= 0)
        ::close(fd_);
}

void ViewFileWriter::fail(int error)
{
    out_.Stop();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    throw EViewFile(fill(CannotWriteFileText, path_, std::strerror(error)));
}

void ViewFileWriter::Write(const char *data, std::size_t length)
{
    if (length > out_.Room())
        flush();
    if (length >= BufferBytes) {
        settle(); // what was handed over goes first
        writeOut(data, length);
        return;
    }
    std::memcpy(out_.Free(), data, length);
    out_.Fill(length);
}

std::span<char> ViewFileWriter::Room(std::size_t minimum)
{
    if (out_.Room() < minimum)
        flush();
    return {out_.Free(), out_.Room()};
}

void ViewFileWriter::flush()
{
    if (out_.FilledBytes() == 0)
        return;
    if (!out_.Running()) {
        try {
            out_.Start(fd_);
        } catch (const std::system_error &) {
            writeOut(out_.Filled(), out_.FilledBytes()); // no thread to spare: written here
            out_.Empty();
            return;
        }
    }
    settle(); // a failed write ends the save at once
    out_.HandOver();
}

void ViewFileWriter::settle()
{
    if (const int error = out_.WaitWritten(); error != 0)
        fail(error);
}

void ViewFileWriter::writeOut(const char *data, std::size_t length)
{
    if (const int error = WriteAll(fd_, data, length); error != 0)
        fail(error);
}

void ViewFileWriter::Finish()
{
    if (out_.Running()) {
        flush();
        settle();
        out_.Stop();
    } else {
        writeOut(out_.Filled(), out_.FilledBytes()); // a file within one buffer
        out_.Empty();
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(errno);
}

void LineFileText::Feed(const char *text, std::size_t length)
{
    const char *end = text + length;
    // Bytes that go to the file as they are wait in one run, CR LF pairs
    // included; a run is written when a line end must change, or at the end.
    const char *run = text;
    while (!ended_ && text < end) {
        const char *stop = nextLineByte(text, end);
        if (stop > text) {
            // What was passed over may end with a CR LF pair.
            lineOpen_ = stop[-1] != '\n';
            afterCR_ = false;
        }
        if (stop == end)
            break;
        if (stop[0] == '\r' && stop + 1 < end && stop[1] == '\n') {
            lineOpen_ = false;
            afterCR_ = false;
            text = stop + 2;
            continue;
        }
        out_.Write(run, static_cast<std::size_t>(stop - run));
        const char byte = *stop;
        text = run = stop + 1;
        if (byte == '\0') {
            ended_ = true;
        } else if (byte == '\n' && afterCR_) {
            afterCR_ = false;
        } else {
            out_.Write(LineBreak, 2);
            lineOpen_ = false;
            afterCR_ = byte == '\r';
        }
    }
    if (!ended_ && end > run)
        out_.Write(run, static_cast<std::size_t>(end - run));
}

void LineFileText::Finish()
{
    if (lineOpen_)
        out_.Write(LineBreak, 2);
    lineOpen_ = false;
    ended_ = true;
}

void SaveBytesAsChar(const std::string &path, std::int64_t byteCount, const ViewByteRuns &runs)
{
    ViewFileWriter file(path);
    LineFileText text(file);
    runs(byteCount, [&text](const std::uint8_t *run, std::size_t length) {
        text.Feed(reinterpret_cast<const char *>(run), length);
    });
    text.Finish();
    file.Finish();
}

void SaveBytesAsHex(const std::string &path, std::int64_t byteCount, const ViewByteRuns &runs)
{
    ViewFileWriter file(path);
    runs(byteCount, [&file](const std::uint8_t *run, std::size_t length) {
        while (length > 0) {
            // The digits are made in the file's buffer, without a copy.
            const std::span<char> room = file.Room(2);
            const std::size_t count = std::min(length, room.size() / 2);
            file.Commit(static_cast<std::size_t>(writeHexPairs(run, count, room.data()) - room.data()));
            run += count;
            length -= count;
        }
    });
    if (byteCount > 0)
        file.Write(LineBreak, 2);
    file.Finish();
}

void SaveLines(const std::string &path, const StringLineStore &lines)
{
    ViewFileWriter file(path);
    std::string line;
    for (std::int64_t i = 0; i < lines.LineCount(); ++i) {
        lines.ReadLine(i, line);
        file.Write(line.data(), line.size());
        file.Write(LineBreak, 2);
    }
    file.Finish();
}
