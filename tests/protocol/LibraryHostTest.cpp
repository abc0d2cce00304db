// SPDX-License-Identifier: MIT
#include "LibraryFixture.h"
#include "TestLibraries.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <ostream>

// Loads test libraries through the host and compares the log, in which the watching loader and the
// libraries write their steps, with an expected list in full order. LoadEvents builds the part of
// a load, up to the lookup that fails if there is one, and Concat adds the release. Messages for
// the user are checked apart from that, in the recording sink. The fixture puts the watching
// loader in place before each test and unloads afterwards, so a test may end with its library
// still loaded. Tests that need another loader set it themselves before the load or unload in
// question.
void PrintTo(const LibraryWithout &library, std::ostream *out)
{
    *out << "without " << library.missingExport;
}

namespace {

// LoadEvents walks this list, so it has to follow the host's own order of lookups. SetMemoryManage
// stands first because the library is called with the buffer routines before the second name is
// looked up.
const std::vector<std::string> LookupOrder = {"SetMemoryManage", "GetLibraryInfo", "GetCommandList",
                                              "GetCommandIndex", "ProtocolEncode", "ProtocolDecode",
                                              "GetWizareInput",  "ConfigLibrary",  "ClearDecodeBuffer"};

// Lower case digits without a prefix, so 255 becomes "ff"; the text must match what the library
// logs for the same address.
std::string Hex(uintptr_t value)
{
    char text[32];
    // %jx reads a uintmax_t, so the cast is needed wherever uintptr_t is a different type. A
    // 64-bit address takes 16 digits and the end mark, well within the 32 bytes.
    std::snprintf(text, sizeof text, "%jx", uintmax_t(value));
    return text;
}

// The line the library logs when SetMemoryManage is called. It holds the addresses of the host's
// routines, so a swapped or different routine changes the line and fails the comparison.
std::string HandedRoutines()
{
    return "SetMemoryManage " + Hex(reinterpret_cast<uintptr_t>(&host::InitPacket)) + " "
           + Hex(reinterpret_cast<uintptr_t>(&host::AllocPacketBuffer)) + " "
           + Hex(reinterpret_cast<uintptr_t>(&host::FreePacketBuffer));
}

// The events of a load that stops at `missing` (or runs through when empty).
std::vector<std::string> LoadEvents(const std::string &path, const std::string &missing)
{
    // "loaded" is not a step of the watching loader but the library's own line, written before the
    // first lookup.
    std::vector<std::string> events = {"open " + path, "loaded"};
    for (const std::string &name : LookupOrder) {
        events.push_back("lookup " + name);
        // The name is added before this check because the watching loader logs a lookup before it
        // knows the result. With "GetCommandList" missing, the list ends in "lookup
        // GetLibraryInfo", "lookup GetCommandList".
        if (name == missing)
            return events;
        // Reached only when SetMemoryManage was found; if that is the missing name, no line with
        // routines is expected.
        if (name == "SetMemoryManage")
            events.push_back(HandedRoutines());
    }
    return events;
}

// The first list is taken by value, so it can be extended without changing the caller's.
std::vector<std::string> Concat(std::vector<std::string> first, const std::vector<std::string> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

bool StillMapped(const char *path)
{
    // RTLD_NOLOAD returns a handle only if the library is already in the process and never loads
    // it. dlopen is called directly here, so the question leaves no line in the log.
    void *handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    // A successful dlopen adds a reference even with RTLD_NOLOAD; without this dlclose the check
    // itself would keep the library mapped.
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

bool AllEntryPointsSet()
{
    return host::GetLibraryInfo && host::GetCommandList && host::GetCommandIndex && host::ProtocolEncode
           && host::ProtocolDecode && host::GetWizareInput && host::ConfigLibrary && host::ClearDecodeBuffer;
}

// Not the opposite of AllEntryPointsSet: with only some of the pointers set, both return false.
// That way a release that forgets one pointer is noticed.
bool NoEntryPointSet()
{
    return !host::GetLibraryInfo && !host::GetCommandList && !host::GetCommandIndex && !host::ProtocolEncode
           && !host::ProtocolDecode && !host::GetWizareInput && !host::ConfigLibrary
           && !host::ClearDecodeBuffer;
}

using LibraryHost = LibraryTest;

TEST_F(LibraryHost, NoLibraryIsLoadedAtFirstAndUnloadingThenDoesNothing)
{
    EXPECT_FALSE(host::ProtocolLibraryLoaded());
    EXPECT_TRUE(host::UnloadProtocolLibrary());
    // An empty log shows that the loader's close was not called with a handle that does not exist.
    EXPECT_TRUE(Log().empty());
}

TEST_F(LibraryHost, MissingFileReturnsFalseWithoutOpeningOrMessage)
{
    EXPECT_FALSE(host::LoadProtocolLibrary(dir.file("gone.so")));
    // An empty path is treated like a missing file: false, and no attempt to open it.
    EXPECT_FALSE(host::LoadProtocolLibrary(QString()));

    EXPECT_FALSE(host::ProtocolLibraryLoaded());
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(Log().empty());
}

TEST_F(LibraryHost, FileThatIsNoLibraryReturnsFalseWithoutMessage)
{
    QFile file(dir.file("notes.so"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just text\n");
    // Closing writes the buffered text out, so the loader meets a file with content that is not a
    // library.
    file.close();

    EXPECT_FALSE(host::LoadProtocolLibrary(file.fileName()));

    EXPECT_FALSE(host::ProtocolLibraryLoaded());
    EXPECT_TRUE(sink.messages.empty());
    // The file exists, so it is handed to the loader. After the failed open there must be neither
    // a lookup nor a close, as there is no handle for them.
    EXPECT_EQ(Log(), std::vector<std::string>{"open " + file.fileName().toStdString()});
}

TEST_F(LibraryHost, CompleteLibraryGetsTheBufferRoutinesFirstAndIsReleasedOnUnload)
{
    ASSERT_TRUE(host::LoadProtocolLibrary(CompleteLibrary));

    EXPECT_TRUE(host::ProtocolLibraryLoaded());
    EXPECT_TRUE(AllEntryPointsSet());
    // The flags are compared as a whole, so an added flag fails too. RTLD_NOW makes unresolved
    // functions fail at the open instead of at a later call, and RTLD_LOCAL keeps the library's
    // symbols from libraries loaded after it.
    EXPECT_EQ(watch::lastOpenFlags, RTLD_NOW | RTLD_LOCAL);
    EXPECT_EQ(Log(), LoadEvents(CompleteLibrary, ""));

    EXPECT_TRUE(host::UnloadProtocolLibrary());

    EXPECT_FALSE(host::ProtocolLibraryLoaded());
    EXPECT_TRUE(NoEntryPointSet());
    EXPECT_EQ(Log(), Concat(LoadEvents(CompleteLibrary, ""), {"close", "unloaded"}));
    // A close that returns success only drops a reference; this shows that the library has really
    // left the process.
    EXPECT_FALSE(StillMapped(CompleteLibrary));
    EXPECT_TRUE(sink.messages.empty());
}

// dlopen searches the system's library folders for a name without a slash, so the host has to put
// "./" in front of it.
TEST_F(LibraryHost, BareFileNameIsOpenedInTheCurrentFolderNotSearchedFor)
{
    ASSERT_TRUE(QFile::copy(CompleteLibrary, dir.file("libcopy.so")));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));

    const bool loaded = host::LoadProtocolLibrary("libcopy.so");
    // The current folder belongs to the whole process. It is set back before the checks, because a
    // failing ASSERT leaves the function and later tests would run in the temporary folder.
    QDir::setCurrent(before);

    EXPECT_TRUE(loaded);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().front(), "open ./libcopy.so");
}

TEST_F(LibraryHost, LoadingWhileLoadedKeepsTheFirstLibrary)
{
    ASSERT_TRUE(host::LoadProtocolLibrary(CompleteLibrary));
    const auto encode = host::ProtocolEncode;

    // The second path names a library that could not be loaded by itself, so the true result can
    // only mean that the first one was kept.
    EXPECT_TRUE(host::LoadProtocolLibrary(LibraryWithoutTwo));

    EXPECT_EQ(host::ProtocolEncode, encode);
    EXPECT_EQ(Log(), LoadEvents(CompleteLibrary, ""));
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(LibraryHost, FailedReleaseLeavesTheLibraryLoaded)
{
    ASSERT_TRUE(host::LoadProtocolLibrary(CompleteLibrary));
    // FailToClose logs its step and returns -1 without calling dlclose, so the library stays
    // mapped and can still be called.
    host::SetLibraryLoader({&watch::Open, &watch::Symbol, &watch::FailToClose});

    EXPECT_FALSE(host::UnloadProtocolLibrary());

    EXPECT_TRUE(host::ProtocolLibraryLoaded());
    // The entry points must survive a failed release. The call goes into the library, which
    // answers position 2 with 20 and logs it between the two closes.
    EXPECT_EQ(host::GetCommandIndex(2), 20);
    // With the working close back, a second attempt must succeed; a failed release may not block
    // later ones.
    host::SetLibraryLoader({&watch::Open, &watch::Symbol, &watch::Close});
    EXPECT_TRUE(host::UnloadProtocolLibrary());
    EXPECT_FALSE(host::ProtocolLibraryLoaded());
    EXPECT_EQ(Log(), Concat(LoadEvents(CompleteLibrary, ""),
                            {"close failed", "GetCommandIndex 2", "close", "unloaded"}));
}

class MissingExport : public LibraryTest, public ::testing::WithParamInterface<LibraryWithout> {};

// The export's name becomes part of the test's name, which may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EachExport, MissingExport, ::testing::ValuesIn(LibrariesWithout),
                         [](const auto &test) { return std::string(test.param.missingExport); });

TEST_P(MissingExport, IsShownAndTheLibraryReleased)
{
    const std::string missing = GetParam().missingExport;

    EXPECT_FALSE(host::LoadProtocolLibrary(GetParam().path));

    EXPECT_EQ(sink.messages, std::vector<std::string>{missing + " not Found"});
    EXPECT_FALSE(host::ProtocolLibraryLoaded());
    EXPECT_TRUE(NoEntryPointSet());
    // The failed lookup is the last one, and the release follows at once, although the library
    // already has the host's buffer routines if SetMemoryManage was found.
    EXPECT_EQ(Log(), Concat(LoadEvents(GetParam().path, missing), {"close", "unloaded"}));
}

TEST_F(LibraryHost, OfTwoMissingExportsTheFirstLookedUpIsShown)
{
    // Lacks ConfigLibrary and GetCommandList; the latter comes first.
    EXPECT_FALSE(host::LoadProtocolLibrary(LibraryWithoutTwo));

    EXPECT_EQ(sink.messages, std::vector<std::string>{"GetCommandList not Found"});
    // The load stops at the third lookup, so ConfigLibrary, the eighth in LookupOrder, is never
    // asked for and gives no second message.
    EXPECT_EQ(Log(), Concat(LoadEvents(LibraryWithoutTwo, "GetCommandList"), {"close", "unloaded"}));
}

struct ThrowingCase {
    const char *what;
    const char *path;
    // Empty when the error carries no text the host could show; the load fails all the same.
    std::vector<std::string> messages;
};

// GoogleTest finds this through the argument's namespace and prints the name instead of the bytes
// of the struct.
void PrintTo(const ThrowingCase &c, std::ostream *out)
{
    *out << c.what;
}

class ThrowingSetMemoryManage : public LibraryTest, public ::testing::WithParamInterface<ThrowingCase> {};

// The library's own error types have their code in the library: the error must
// be done with before the library is released.
INSTANTIATE_TEST_SUITE_P(
    Errors, ThrowingSetMemoryManage,
    ::testing::Values(ThrowingCase{"StandardError", ThrowingLibrary, {"Test library refuses to start"}},
                      ThrowingCase{
                          "LibrarysOwnError", ThrowingOwnErrorLibrary, {"Test library refuses to start"}},
                      ThrowingCase{"ErrorWithoutText", ThrowingUnknownLibrary, {}}),
    [](const auto &test) { return std::string(test.param.what); });

TEST_P(ThrowingSetMemoryManage, ErrorIsShownAndTheLibraryReleased)
{
    EXPECT_FALSE(host::LoadProtocolLibrary(GetParam().path));

    EXPECT_EQ(sink.messages, GetParam().messages);
    EXPECT_FALSE(host::ProtocolLibraryLoaded());
    EXPECT_TRUE(NoEntryPointSet());
    // The routines are logged before the library throws, and no second name is looked up after
    // that.
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"open " + std::string(GetParam().path), "loaded",
                                        "lookup SetMemoryManage", HandedRoutines(), "close", "unloaded"}));
    EXPECT_FALSE(StillMapped(GetParam().path));
}

TEST_F(LibraryHost, LibraryStillLoadedWhenTheProgramEndsIsReleased)
{
    // The fast style forks at this point, so the child writes to this test's log. The threadsafe
    // style would run the test anew in the child, with a LibraryLog of its own.
    GTEST_FLAG_SET(death_test_style, "fast");
    // std::exit runs the handlers and destructors of statics but not those of local objects. The
    // fixture's TearDown is therefore not what releases the library in the child.
    EXPECT_EXIT(
        {
            host::LoadProtocolLibrary(CompleteLibrary);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    EXPECT_EQ(Log(), Concat(LoadEvents(CompleteLibrary, ""), {"close", "unloaded"}));
}

TEST_F(LibraryHost, EntryPointsReachTheLibrary)
{
    ASSERT_TRUE(host::LoadProtocolLibrary(CompleteLibrary));
    // Marks where the load ends in the log, so that only the calls made through the session are
    // compared below.
    const size_t loadEvents = Log().size();

    // The library is already loaded, so Start keeps it and goes on to ask for its texts.
    const ProtocolListing listing = session.Start(CompleteLibrary);
    EXPECT_EQ(listing.info, QStringList({"Test protocol library", "Records every call"}));
    EXPECT_EQ(listing.commands, QStringList({"Echo", "Report CRC error", "Silenced report", "Empty frame"}));
    session.Config();
    EXPECT_EQ(session.Decode(std::vector<uint8_t>{1, 2, 3}.data(), 3).bytes, (std::vector<uint8_t>{3, 2, 1}));
    // Index 0 is asked for as position 1, which the library answers with code 10; 0x1234 is logged
    // in decimal, hence "GetWizareInput 4660 10".
    const ProtocolCall wizard = session.Wizard(0, 0x1234);
    EXPECT_EQ(wizard.result, 0);
    EXPECT_EQ(wizard.bytes, (std::vector<uint8_t>{0xA1, 0xB2, 0xC3}));

    const auto events = Log();
    EXPECT_EQ(std::vector<std::string>(events.begin() + long(loadEvents), events.end()),
              (std::vector<std::string>{"GetLibraryInfo null", "GetLibraryInfo buffer", "GetCommandList null",
                                        "GetCommandList buffer", "ConfigLibrary", "ProtocolDecode 0 3",
                                        "GetCommandIndex 1", "GetWizareInput 4660 10"}));
    EXPECT_EQ(sink.messages, std::vector<std::string>{"It is needless to config protocol"});
}

struct EncodeCase {
    // Counted from 1, as the library counts; the session counts from 0, so the test passes one
    // less.
    int32_t position;
    int32_t result;
    std::vector<uint8_t> frame;
    std::vector<std::string> messages;
};

void PrintTo(const EncodeCase &c, std::ostream *out)
{
    *out << "command " << c.position;
}

class Encoding : public LibraryTest, public ::testing::WithParamInterface<EncodeCase> {};

// Position 4 succeeds with an empty frame, while 2 and 3 fail: a frame without bytes does not by
// itself mean an error.
INSTANTIATE_TEST_SUITE_P(Commands, Encoding,
                         ::testing::Values(EncodeCase{1, 0, {0x02, 0x10, 0x20, 0x03}, {}},
                                           EncodeCase{2, 1, {}, {"ERROR(12):CRC error"}},
                                           // InitPacket inside the call replaced the host's message routine.
                                           EncodeCase{3, 1, {}, {}}, EncodeCase{4, 0, {}, {}}));

TEST_P(Encoding, FrameAndMessagesComeBackAndEveryBlockIsReleased)
{
    ASSERT_TRUE(host::LoadProtocolLibrary(CompleteLibrary));

    const uint8_t params[] = {0x10, 0x20};
    const ProtocolCall outcome = session.Encode(GetParam().position - 1, params, 2);

    EXPECT_EQ(outcome.result, GetParam().result);
    EXPECT_EQ(outcome.bytes, GetParam().frame);
    EXPECT_EQ(sink.messages, GetParam().messages);
    const auto events = Log();
    // The library's code is ten times the position, so position 3 gives "ProtocolEncode 30 2". As
    // the last line, it also shows that no library call follows the encoding.
    EXPECT_EQ(events.back(), "ProtocolEncode " + std::to_string(GetParam().position * 10) + " 2");
}

// A FIFO would block dlopen for good; none of these is even opened.
struct NotAFile {
    const char *what;
    QString (*make)(const TempDir &dir);
    const char *kind;
};

void PrintTo(const NotAFile &c, std::ostream *out)
{
    *out << c.what;
}

// Each entry makes its own path when the test runs. An empty path means that it could not be made.
const NotAFile NotFiles[] = {
    {"Fifo",
     [](const TempDir &dir) {
         const QString path = dir.file("pipe.so");
         return mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
     },
     "named pipe"},
    {"Folder",
     [](const TempDir &dir) {
         return QDir(dir.path()).mkdir("folder.so") ? dir.file("folder.so") : QString();
     },
     "folder"},
    {"Device", [](const TempDir &) { return QStringLiteral("/dev/null"); }, "device"},
};

// Logs the attempt but opens nothing, so a host that lets a FIFO through fails the check of the
// log instead of hanging the test run.
void *OpenNothing(const char *path, int)
{
    watch::Append("open " + std::string(path));
    return nullptr;
}

class NotARegularFile : public LibraryTest, public ::testing::WithParamInterface<NotAFile> {};

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile, ::testing::ValuesIn(NotFiles),
                         [](const auto &test) { return std::string(test.param.what); });

TEST_P(NotARegularFile, IsRefusedWithItsPathAndKindBeforeItIsOpened)
{
    host::SetLibraryLoader({&OpenNothing, &watch::Symbol, &watch::Close});
    const QString path = GetParam().make(dir);
    // Without this, a failed mkfifo or mkdir would test an empty path instead of the wanted kind
    // of file.
    ASSERT_FALSE(path.isEmpty());

    const ProtocolListing listing = session.Start(path);

    EXPECT_FALSE(listing.started);
    EXPECT_EQ(listing.loadError, "Load " + path + " Error");
    // Stops the test if there is no message, since the next lines read the first one.
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_THAT(sink.messages[0], ::testing::HasSubstr(path.toStdString()));
    EXPECT_THAT(sink.messages[0], ::testing::HasSubstr("not a regular file"));
    EXPECT_THAT(sink.messages[0], ::testing::HasSubstr(GetParam().kind));
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(session.Loaded());
}

} // namespace
