// SPDX-License-Identifier: MIT
#include "views/StringLineStore.h"
#include "views/ViewFile.h"

#include "support/FileBytes.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes in runs of 256 KiB, as a view's store holds them.
constexpr std::size_t RunBytes = 256 * 1024;

// Cuts the first byteCount bytes of the string into consecutive runs and hands them to take in
// order: 262146 bytes give a run of 262144 and one of 2, and a count of 0 calls take not at all.
// The string is captured by reference, so it must outlive the returned reader. The count must not
// exceed its size, and runBytes must not be 0 or the loop would not end.
ViewByteRuns readerOf(const std::string &bytes, std::size_t runBytes = RunBytes)
{
    return [&bytes, runBytes](std::int64_t byteCount, const auto &take) {
        const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
        for (std::size_t done = 0; done < static_cast<std::size_t>(byteCount);) {
            const std::size_t length = std::min(runBytes, static_cast<std::size_t>(byteCount) - done);
            take(data + done, length);
            done += length;
        }
    };
}

std::string repeated(const std::string &text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// One view with the whole file expected from each way of saving it. The name becomes part of the
// test's name, so it must be unique and hold no spaces.
struct SaveCase {
    const char *name;
    std::string view;
    std::string asChar;
    std::string asHex;
};

// The instances run as Cases/SavedView. The plain TEST cases named SavedView do not derive from
// this fixture, so they make their own TempDir.
class SavedView : public ::testing::TestWithParam<SaveCase> {
protected:
    TempDir dir;
};

TEST_P(SavedView, HoldsTheBytesOfEachChoice)
{
    const SaveCase &c = GetParam();
    const std::string charFile = dir.fileStd(QStringLiteral("char.txt"));
    const std::string hexFile = dir.fileStd(QStringLiteral("hex.txt"));
    SaveBytesAsChar(charFile, static_cast<std::int64_t>(c.view.size()), readerOf(c.view));
    SaveBytesAsHex(hexFile, static_cast<std::int64_t>(c.view.size()), readerOf(c.view));
    EXPECT_EQ(readBytes(charFile), c.asChar);
    EXPECT_EQ(readBytes(hexFile), c.asHex);
}

// Hex output covers the bytes after a zero while char output stops there, so "A\0B" gives "A" in
// one and 410042 in the other. A closing CR LF is added just when something is left open: an empty
// view, or a char view starting with zero, gives an empty file. In the two run cases 262143
// letters put the CR in the last byte of the first run, so whether an LF pairs with it is known
// only from the next run. Strings holding a zero need an explicit length.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedView,
    ::testing::Values(SaveCase{"CrLf", std::string("A\r\nB"), "A\r\nB\r\n", "410D0A42\r\n"},
                      SaveCase{"LfThenCrIsTwoBreaks", std::string("A\n\rB"), "A\r\n\r\nB\r\n",
                               "410A0D42\r\n"},
                      SaveCase{"ZeroEndsTheText", std::string("A\0B", 3), "A\r\n", "410042\r\n"},
                      SaveCase{"BytesAsTheyAre", std::string("\xFF\x01"), "\xFF\x01\r\n", "FF01\r\n"},
                      SaveCase{"Empty", std::string(), "", ""},
                      SaveCase{"LeadingZero", std::string("\0A", 2), "", "0041\r\n"},
                      SaveCase{"LoneCrAndTrailingBreak", std::string("A\rB\n"), "A\r\nB\r\n", "410D420A\r\n"},
                      SaveCase{"LoneEndsAmongPairs", std::string("A\r\nB\nC\r\n\r\rD"),
                               "A\r\nB\r\nC\r\n\r\n\r\nD\r\n", "410D0A420A430D0A0D0D44\r\n"},
                      SaveCase{"SixteenBytesEndingInCrLf", std::string(14, 'x') + "\r\n",
                               std::string(14, 'x') + "\r\n", repeated("78", 14) + "0D0A\r\n"},
                      SaveCase{"CrLfAcrossARun", std::string(256 * 1024 - 1, 'x') + "\r\n" + "y",
                               std::string(256 * 1024 - 1, 'x') + "\r\ny\r\n",
                               repeated("78", 256 * 1024 - 1) + "0D0A79\r\n"},
                      SaveCase{"LoneCrEndsARun", std::string(256 * 1024 - 1, 'x') + "\r" + "y",
                               std::string(256 * 1024 - 1, 'x') + "\r\ny\r\n",
                               repeated("78", 256 * 1024 - 1) + "0D79\r\n"}),
    [](const auto &test) { return std::string(test.param.name); });

// The rule, a byte at a time: CR LF, a lone CR and a lone LF each end a line
// with CR LF; NUL ends the text; an open last line is ended.
std::string asCharByTheRule(const std::string &view)
{
    std::string text;
    // True while the last line has text but no end yet. "A" therefore gains a CR LF, while "A\n"
    // gets just the one its LF produced.
    bool open = false;
    for (std::size_t i = 0; i < view.size() && view[i] != '\0'; ++i) {
        if (view[i] == '\r' || view[i] == '\n') {
            text += "\r\n";
            open = false;
            // Takes the LF of a pair together with its CR. "\r\r\n" gives two line ends, the lone
            // CR and then the pair, and "\n\r" gives two as well, since an LF never pairs with a
            // later CR.
            if (view[i] == '\r' && i + 1 < view.size() && view[i + 1] == '\n')
                ++i;
        } else {
            text += view[i];
            open = true;
        }
    }
    return open ? text + "\r\n" : text;
}

// Lines ending in CR LF are passed over in groups of sixteen bytes: each kind
// of line end, at every place among those groups, among lines whose CR LF
// pairs fall at every place too (one straddling two groups among them).
TEST(SavedView, EachLineEndAtEveryPlaceAmongLinesEndingInCrLf)
{
    TempDir dir;
    const std::string path = dir.fileStd(QStringLiteral("char.txt"));
    const std::string lines = repeated("abcdefghijklm\r\n", 16); // 15 bytes a line, 240 in all
    SaveBytesAsChar(path, static_cast<std::int64_t>(lines.size()), readerOf(lines));
    ASSERT_EQ(readBytes(path), lines) << "lines ending in CR LF are saved as they are";
    for (const std::string &end :
         {std::string("\r\n"), std::string("\r"), std::string("\n"), std::string("\n\r"),
          std::string("\r\r\n"), std::string("\r\n\n"), std::string("\0", 1)}) {
        // Places 0 to 40 span more than two groups and also fall inside a pair: at 14 the
        // insertion separates the first line's CR from its LF, so an inserted LF makes CR LF LF,
        // two line ends.
        for (std::size_t at = 0; at <= 40; ++at) {
            std::string view = lines;
            view.insert(at, end);
            SaveBytesAsChar(path, static_cast<std::int64_t>(view.size()), readerOf(view));
            ASSERT_EQ(readBytes(path), asCharByTheRule(view))
                << "line end " << testing::PrintToString(end) << " at " << at;
        }
    }
}

TEST(SavedStringView, EveryLineEndsWithCrLf)
{
    TempDir dir;
    StringLineStore lines;
    for (const char *line : {"first", "", "third"})
        lines.AppendLine(line, std::strlen(line));
    const std::string path = dir.fileStd(QStringLiteral("lines.txt"));
    SaveLines(path, lines);
    EXPECT_EQ(readBytes(path), "first\r\n\r\nthird\r\n");
    // Saving the emptied store to the same path must leave an empty file, not the three earlier
    // lines.
    lines.clear();
    SaveLines(path, lines);
    EXPECT_EQ(readBytes(path), "");
}

TEST(SavedView, ReplacesAnExistingFile)
{
    TempDir dir;
    const std::string path = dir.fileStd(QStringLiteral("old.txt"));
    // The temporary stream closes at the end of this statement, so the old content is on file
    // before the save. It is longer than the new text, so a save that did not truncate would leave
    // a tail.
    std::ofstream(path) << "a much longer old content";
    const std::string view = "new";
    SaveBytesAsChar(path, 3, readerOf(view));
    EXPECT_EQ(readBytes(path), "new\r\n");
}

// Saving where no file can be made: the error names the file and the
// system's reason, and nothing is written.
TEST(SavedView, AFileThatCannotBeCreated)
{
    TempDir dir;
    const std::string view = "A";
    auto expectCannotCreate = [&](const std::string &path, int error) {
        try {
            SaveBytesAsChar(path, 1, readerOf(view));
            ADD_FAILURE() << "no error for " << path;
        } catch (const EViewFile &failure) {
            EXPECT_EQ(std::string(failure.what()),
                      "Cannot create file \"" + path + "\". " + std::strerror(error));
        }
    };
    // The parent folder was never made, so creation fails with ENOENT for any user, root included.
    expectCannotCreate(dir.fileStd(QStringLiteral("missing")) + "/view.txt", ENOENT);

    // Root passes permission checks, so the EACCES cases below would find no error. The case above
    // has already run by then.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    const std::string readOnly = dir.fileStd(QStringLiteral("read-only.txt"));
    std::ofstream(readOnly) << "kept";
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    expectCannotCreate(readOnly, EACCES);
    EXPECT_EQ(readBytes(readOnly), "kept");

    const std::string folder = dir.fileStd(QStringLiteral("locked"));
    // Without the write bit no entry can be added to the folder. The search bit stays, so the
    // access check below can tell that the file is absent.
    ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
    expectCannotCreate(folder + "/view.txt", EACCES);
    EXPECT_NE(access((folder + "/view.txt").c_str(), F_OK), 0);
}

// On Linux /dev/full opens normally but fails writes with ENOSPC, so the expected message is about
// writing, not creating.
TEST(SavedView, AFullDiskIsAnErrorNotASavedFile)
{
    // Each many times the file's buffer.
    const std::string solid(3 * 1024 * 1024, 'z');
    const std::string lines = repeated("z\n", 1024 * 1024);
    auto size = [](const std::string &view) { return static_cast<std::int64_t>(view.size()); };
    // The lambdas refer to the strings above and run in the loop below, while those still exist.
    // Passing solid.size() as the run length delivers the whole view in a single run. The one-byte
    // case produces just "7A" and CR LF, so a failure that shows up only when the buffer is
    // finally written out must be reported too.
    const std::vector<std::pair<const char *, std::function<void()>>> saves = {
        {"char, written straight from the view",
         [&] { SaveBytesAsChar("/dev/full", size(solid), readerOf(solid, solid.size())); }},
        {"char, through many buffers", [&] { SaveBytesAsChar("/dev/full", size(lines), readerOf(lines)); }},
        {"hex, through many buffers", [&] { SaveBytesAsHex("/dev/full", size(solid), readerOf(solid)); }},
        {"hex, within one buffer", [&] { SaveBytesAsHex("/dev/full", 1, readerOf(solid)); }},
    };
    for (const auto &[name, save] : saves) {
        try {
            save();
            ADD_FAILURE() << name << ": no error";
        } catch (const EViewFile &error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("Cannot write file \"/dev/full\". ") + std::strerror(ENOSPC))
                << name;
        }
    }
}

// A view many buffers long, of every byte value with line ends all through
// it: each buffer reaches the file whole and in order.
TEST(SavedView, ALargeViewReachesTheFileWholeAndInOrder)
{
    TempDir dir;
    // The 5 extra bytes leave a short last run after twelve full ones of 256 KiB.
    std::string view(3 * 1024 * 1024 + 5, '\0');
    std::uint32_t state = 11;
    for (char &byte : view) {
        // A fixed seed and wrapping unsigned arithmetic give the same bytes on each run. The top
        // eight bits are used because the low bits of such a generator repeat soonest; the first
        // byte comes out as 0x3D.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char byte : view) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
        // 0x3D gives '3', then 'D'.
        hex += Digits[static_cast<std::uint8_t>(byte) >> 4];
        hex += Digits[static_cast<std::uint8_t>(byte) & 0x0F];
    }
    const std::string hexPath = dir.fileStd(QStringLiteral("hex.txt"));
    SaveBytesAsHex(hexPath, static_cast<std::int64_t>(view.size()), readerOf(view));
    // Compared with == inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
    EXPECT_TRUE(readBytes(hexPath) == hex + "\r\n");

    // Done after the hex save, so that zero bytes are still covered there.
    std::replace(view.begin(), view.end(), '\0', '\x01'); // a zero would end the text
    const std::string charPath = dir.fileStd(QStringLiteral("char.txt"));
    SaveBytesAsChar(charPath, static_cast<std::int64_t>(view.size()), readerOf(view));
    EXPECT_TRUE(readBytes(charPath) == asCharByTheRule(view));
}

} // namespace

#include "views/FileNameChooser.h"
#include "views/SaveView.h"
#include "views/StringLineView.h"
#include "views/TMPHexEditorEx.h"

#include <optional>
#include <vector>

namespace {

// Answers the file dialog for the user: the names in order, then cancel.
class AnsweringChooser : public FileNameChooser {
public:
    std::optional<QString> ChooseSaveFileName() override
    {
        // Counted before the answer is looked up, so a cancelled dialog counts as asked too.
        ++asked;
        if (answers.empty())
            return std::nullopt;
        QString name = answers.front();
        answers.erase(answers.begin());
        return name;
    }
    std::optional<QString> ChooseFileToWrite() override { return std::nullopt; }
    std::optional<QString> ChooseOpenFileName() override { return std::nullopt; }
    std::optional<QString> ChooseFolder() override { return std::nullopt; }
    std::vector<QString> answers;
    int asked = 0;
};

// Fills the three views with different content, so saving the wrong page shows in the file.
class SaveViewOnTop : public ::testing::Test {
protected:
    void SetUp() override
    {
        normal.AppendBytes("A\r\nB", 4);
        protocol.AppendBytes("\x01\x02", 2);
        for (const char *line : {"one", "two"})
            strings.AddLine(line, std::strlen(line));
    }

    // Queues one answer, which the save consumes, and returns what the file then holds. Repeated
    // calls reuse the same name, so each result also depends on the earlier file being replaced.
    std::string save(int page, bool asHex)
    {
        const QString name = dir.file(QStringLiteral("view.txt"));
        chooser.answers.push_back(name);
        SaveViewToFile(chooser, {normal, strings, protocol}, page, asHex);
        return readBytes(name.toStdString());
    }

    TempDir dir;
    AnsweringChooser chooser;
    TMPHexEditorEx normal;
    StringLineView strings;
    TMPHexEditorEx protocol;
};

// The lines of page 1 come out as text whichever choice is made; asHex matters for the two byte
// views. Six saves must ask for a name six times.
TEST_F(SaveViewOnTop, EachPageAndChoice)
{
    EXPECT_EQ(save(0, false), "A\r\nB\r\n");
    EXPECT_EQ(save(0, true), "410D0A42\r\n");
    EXPECT_EQ(save(1, false), "one\r\ntwo\r\n");
    EXPECT_EQ(save(1, true), "one\r\ntwo\r\n");
    EXPECT_EQ(save(2, false), "\x01\x02\r\n");
    EXPECT_EQ(save(2, true), "0102\r\n");
    EXPECT_EQ(chooser.asked, 6);
}

// With no answer queued the chooser reports a cancel at once. The folder must stay empty: not even
// an empty file may be made.
TEST_F(SaveViewOnTop, CancelWritesNothing)
{
    SaveViewToFile(chooser, {normal, strings, protocol}, 0, false);
    EXPECT_EQ(chooser.asked, 1);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace
