// SPDX-License-Identifier: MIT
#include "config/dkIniTools.h"
#include "config/FileBytes.h"

#include "common/AppError.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Checks a settings store that loads a text file, is walked with a cursor and saves itself again,
// by comparing exact bytes and exact error texts. Most tests put bytes into settings.ini in a
// temporary folder, load them, open a root key, then an item, then touch its values, and compare
// what a save wrote. That order matters: items need an open root key and values need an open item.
// The later fixtures start with an old file on disk and look at how a save replaces it, also when
// no temporary file can be made. Errors are compared as text, where "(no error)" means the call
// went through.
std::string fixture(const std::string &name)
{
    return readBytes(std::string(CONFIG_FIXTURES_DIR) + "/" + name);
}

// Lines joined as the store writes them: CR LF after every line, the last too.
std::string crlf(const std::vector<std::string> &lines)
{
    // An empty list gives an empty text, without any line end.
    std::string text;
    for (const auto &line : lines)
        text += line + "\r\n";
    return text;
}

// GoogleTest builds a new fixture object for each test, so store, folder and cursor never carry
// over from one test to the next.
class IniTest : public ::testing::Test {
protected:
    TempDir dir;
    TDKIniFile ini;
    // Built from dir, so it must stay declared after it: members are initialized in the order of
    // their declaration.
    std::string path = dir.fileStd("settings.ini");

    // A fatal failure here keeps the test body from running, so no test works on paths in a folder
    // that was not made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Overwrites whatever load() or the test put at path. Tests that reload from path afterwards
    // therefore read the saved form, not their own input.
    std::string saved()
    {
        ini.SaveToFile(path);
        return readBytes(path);
    }

    void load(const std::string &bytes)
    {
        writeBytes(path, bytes);
        ini.LoadFromFile(path);
    }

    // Opens the root key's first item, adding one when there is none, as the settings file does.
    void openFirstItem(const std::string &rootKey)
    {
        ini.OpenRootKey(rootKey);
        ini.FirstItem();
        // FirstItem leaves no item open when the root key has none; AddItem then adds one and
        // opens it, so values can be written straight after this helper.
        if (!ini.ItemOpen())
            ini.AddItem();
    }

    // Moves the cursor and ends with no item open. Opening an unknown name adds that root key, so
    // counting can change the store. The count needs a store that was loaded before: without a
    // load NextItem ends after the first item.
    int itemCount(const std::string &rootKey)
    {
        ini.OpenRootKey(rootKey);
        int count = 0;
        for (ini.FirstItem(); ini.ItemOpen(); ini.NextItem())
            ++count;
        return count;
    }
};

// The listings are compared byte for byte further down. Line ends rewritten by an editor or a
// checkout would fail there with a confusing difference, so they are checked here by name and
// position.
TEST_F(IniTest, FixturesKeepTheirCrLfLineEnds)
{
    for (const char *name : {"first-example.ini", "second-example.ini", "third-listing.ini"}) {
        const std::string bytes = fixture(name);
        // Must stop the test: for an empty text size() - 2 wraps to a huge position and substr
        // would throw.
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << name;
        // Starts at 1 so that the look back at i - 1 stays inside the text.
        for (std::size_t i = 1; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                ASSERT_EQ(bytes[i - 1], '\r') << name << " at " << i;
            }
        }
    }
}

// Second example read, then written back: it must come out as the third listing.
TEST_F(IniTest, SecondWorkedExampleIsReadAndWrittenBackAsTheThirdListing)
{
    load(fixture("second-example.ini"));

    ini.OpenRootKey("protocol");
    ini.FirstItem();
    ASSERT_TRUE(ini.ItemOpen());
    // The text runs from the first colon to the end of the line, so further colons, as in a drive
    // letter, belong to it.
    EXPECT_EQ(ini.ReadString("Caption"), "Demo:A");
    EXPECT_EQ(ini.ReadString("Library"), "C:\\Libs\\demo.dll");
    EXPECT_EQ(ini.ReadString("Default"), "true");
    EXPECT_TRUE(ini.ReadBool("Default"));
    // A comment line is dropped while loading and does not become a value.
    EXPECT_FALSE(ini.ValueExists("// note"));
    ini.NextItem();
    ASSERT_TRUE(ini.ItemOpen());
    EXPECT_EQ(ini.ReadString("Caption"), "Other");
    EXPECT_EQ(ini.ReadString("Library"), "C:\\Libs\\other.dll");
    EXPECT_FALSE(ini.ValueExists("Default"));
    // A missing value reads as false and raises no error, as long as an item is open.
    EXPECT_FALSE(ini.ReadBool("Default"));
    ini.NextItem();
    EXPECT_FALSE(ini.ItemOpen());
    ini.CloseItem();

    EXPECT_EQ(saved(), fixture("third-listing.ini"));
    // Counted in the store itself after the save, and with the name in other letter case: saving
    // took no items away.
    EXPECT_EQ(itemCount("PROTOCOL"), 2);
}

// One row of the table below: the bytes to load and the exact bytes a save must then give. Both
// are std::string because one row holds a NUL, which would cut a plain C string short.
struct RoundTripCase {
    const char *what;
    std::string file;
    std::string savedAgain;
};

// The saved form is fixed: values are indented by two blanks, and an empty line follows a root
// key's last item when another root key comes next. A root key without items is followed directly
// by the next one.
TEST_F(IniTest, LoadThenSaveCases)
{
    // The row with a root-key line inside an item shows that root key and item are tracked apart.
    // x:1 goes into A's item; the B line makes B the open root key but leaves that item open, so
    // y:2 still joins x:1. After the item's end z:3 has no item and is dropped, and the next item
    // goes under B with w:4.
    const std::vector<RoundTripCase> cases = {
        {"a root key met twice is one root key with both items",
         crlf({"A:[%RootKey%]", "[%", "x:1", "%]", "B:[%RootKey%]", "a:[%RootKey%]", "[%", "x:2", "%]"}),
         crlf({"A:[%RootKey%]", "[%", "  x:1", "%]", "[%", "  x:2", "%]", "", "B:[%RootKey%]"})},
        {"a blank after the colon makes no root-key line: the item after it stays under A",
         crlf({"A:[%RootKey%]", "[%", "x:1", "%]", "name : [%RootKey%]", "[%", "y:2", "%]"}),
         crlf({"A:[%RootKey%]", "[%", "  x:1", "%]", "[%", "  y:2", "%]"})},
        {"the marker in any case, blanks before the colon trimmed from the name",
         crlf({"  View \t:[%rOOtkEY%]  ", "[%", "x:1", "%]"}),
         crlf({"View:[%RootKey%]", "[%", "  x:1", "%]"})},
        {"a value whose text is the marker opens that root key",
         crlf({"A:[%RootKey%]", "[%", "Port:COM1", "B:[%RootKey%]", "[%", "y:2", "%]"}),
         crlf({"A:[%RootKey%]", "[%", "  Port:COM1", "%]", "", "B:[%RootKey%]", "[%", "  y:2", "%]"})},
        {"a root-key line inside an open item does not end the item",
         crlf({"A:[%RootKey%]", "[%", "x:1", "B:[%RootKey%]", "y:2", "%]", "z:3", "[%", "w:4", "%]"}),
         crlf({"A:[%RootKey%]", "[%", "  x:1", "  y:2", "%]", "", "B:[%RootKey%]", "[%", "  w:4", "%]"})},
        {"values with an empty name or text are not written",
         crlf({"A:[%RootKey%]", "[%", "Empty:", ":text", "x:1", "%]"}),
         crlf({"A:[%RootKey%]", "[%", "  x:1", "%]"})},
        {"an item without values, a root key without items",
         crlf({"A:[%RootKey%]", "[%", "%]", "B:[%RootKey%]", "C:[%RootKey%]", "[%", "%]"}),
         crlf({"A:[%RootKey%]", "[%", "%]", "", "B:[%RootKey%]", "C:[%RootKey%]", "[%", "%]"})},
        {"comments, lines without a colon and lines outside items are dropped",
         crlf({"x:outside", "A:[%RootKey%]", "x:outside", "[%", "  // a:b", "no colon", "/ /a:b", "//", "%]",
               "y:z"}),
         crlf({"A:[%RootKey%]", "[%", "  / /a:b", "%]"})},
        {"item lines are whole lines; control bytes around lines are trimmed",
         crlf({"A:[%RootKey%]", "[%x", "\x01[%\t", "a:1", " \x1f%] ", "[% %]", "b:2"}),
         crlf({"A:[%RootKey%]", "[%", "  a:1", "%]"})},
        {"blanks inside a value line stay: before the colon in the name, after it in the text",
         crlf({"A:[%RootKey%]", "[%", "  Port :COM1  ", "x: a:b ", "%]"}),
         crlf({"A:[%RootKey%]", "[%", "  Port :COM1", "  x: a:b", "%]"})},
        {"lines end at CR, at LF and at CR LF; a last line needs no end",
         "A:[%RootKey%]\r[%\nx:1\r\n\n\ry:2\r\n%]", crlf({"A:[%RootKey%]", "[%", "  x:1", "  y:2", "%]"})},
        {"a NUL ends the text", "A:[%RootKey%]\r\n[%\r\nx:1\r\n\0y:2\r\n%]\r\n"s,
         crlf({"A:[%RootKey%]", "[%", "  x:1", "%]"})},
        {"bytes above 127 pass unchanged", crlf({"Caf\xE9:[%RootKey%]", "[%", "N\xE4me:\xFF\x80\xA0", "%]"}),
         crlf({"Caf\xE9:[%RootKey%]", "[%", "  N\xE4me:\xFF\x80\xA0", "%]"})},
        {"an empty file", "", ""},
        {"a file of blank lines", "\r\n  \r\n\t\r\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new store for each row, so a row cannot pass or fail because of what an earlier one
        // left behind.
        TDKIniFile store;
        writeBytes(path, c.file);
        // Saved beside the input and not over it, so the bytes compared can only come from this
        // save.
        const std::string out = dir.fileStd("out.ini");
        // Load and save share one check, so an error from either is reported under the row's name.
        EXPECT_EQ(errorText([&] {
                      store.LoadFromFile(path);
                      store.SaveToFile(out);
                  }),
                  "(no error)");
        EXPECT_EQ(readBytes(out), c.savedAgain);
    }
}

// Only the ends of the whole line are trimmed, so the line "Port :COM1" gives the name "Port "
// with its blank. Lookups compare the full name and ignore letter case, which is why "port " finds
// it and "Port" does not.
TEST_F(IniTest, AValueWithABlankBeforeTheColonIsNotFoundByTheBareName)
{
    load(crlf({"A:[%RootKey%]", "[%", "Port :COM1", "%]"}));
    ini.OpenRootKey("A");
    ini.FirstItem();
    EXPECT_FALSE(ini.ValueExists("Port"));
    EXPECT_EQ(ini.ReadString("Port"), "");
    EXPECT_TRUE(ini.ValueExists("Port "));
    EXPECT_EQ(ini.ReadString("port "), "COM1");
}

TEST_F(IniTest, NamesAreComparedIgnoringAsciiCaseOnly)
{
    load(crlf({"View:[%RootKey%]", "[%", "Port:COM1", "Caf\xE9:1", "%]"}));
    ini.OpenRootKey("VIEW");
    ini.FirstItem();
    ASSERT_TRUE(ini.ItemOpen());
    // Finds the value stored as Port and changes only its text: the saved line keeps the spelling
    // the file had.
    ini.WriteString("port", "COM2");
    EXPECT_EQ(ini.ReadString("PORT"), "COM2");
    EXPECT_TRUE(ini.ValueExists("CAF\xE9"));
    EXPECT_FALSE(ini.ValueExists("CAF\xC9")); // É and é are not ASCII letters
    EXPECT_EQ(saved(), crlf({"View:[%RootKey%]", "[%", "  Port:COM2", "  Caf\xE9:1", "%]"}));
}

// A name that is found keeps its place, so "B" changes the second line; an unknown name such as
// "d" goes to the end of the item.
TEST_F(IniTest, WriteStringReplacesInPlaceAndAppendsNewValues)
{
    load(crlf({"A:[%RootKey%]", "[%", "a:1", "b:2", "c:3", "%]"}));
    ini.OpenRootKey("A");
    ini.FirstItem();
    ini.WriteString("B", "two");
    ini.WriteString("d", "4");
    EXPECT_EQ(saved(), crlf({"A:[%RootKey%]", "[%", "  a:1", "  b:two", "  c:3", "  d:4", "%]"}));
}

// Loading does not merge equal names. Reading and writing both stop at the first match, so the
// second value can be neither read nor changed by name, yet it is saved again.
TEST_F(IniTest, TwoValuesOfOneNameAreKeptAndLookupsFindTheFirst)
{
    load(crlf({"A:[%RootKey%]", "[%", "x:first", "x:second", "%]"}));
    ini.OpenRootKey("A");
    ini.FirstItem();
    EXPECT_EQ(ini.ReadString("x"), "first");
    ini.WriteString("x", "changed");
    EXPECT_EQ(saved(), crlf({"A:[%RootKey%]", "[%", "  x:changed", "  x:second", "%]"}));
}

// Writing an empty text is how a value gets out of the file: the store keeps the name, but the
// save skips values without text.
TEST_F(IniTest, AValueWrittenEmptyIsDroppedAtTheNextSave)
{
    openFirstItem("Input");
    ini.WriteString("PrefixChar", "1B");
    ini.WriteString("SuffixChar", "0A");
    ini.WriteString("PrefixChar", "");
    EXPECT_TRUE(ini.ValueExists("PrefixChar")); // kept in the store, without text
    EXPECT_EQ(ini.ReadString("PrefixChar"), "");
    EXPECT_EQ(saved(), crlf({"Input:[%RootKey%]", "[%", "  SuffixChar:0A", "%]"}));

    // A second store is needed here, because ini itself still holds the name without text.
    TDKIniFile reloaded;
    reloaded.LoadFromFile(path);
    reloaded.OpenRootKey("Input");
    reloaded.FirstItem();
    EXPECT_FALSE(reloaded.ValueExists("PrefixChar"));
}

// The whole text must match: a blank before or after it already makes the value false, and so does
// "1".
TEST_F(IniTest, ReadBoolIsTrueOnlyForTrueInAnyCase)
{
    struct Case {
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"TRUE", true}, {"True", true}, {"true", true},   {"tRuE", true},   {"1", false},
        {"yes", false}, {"", false},    {"true ", false}, {" TRUE", false}, {"FALSE", false},
    };
    openFirstItem("A");
    for (const auto &c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        // Writes the same name each time, so each row replaces the text of the row before it.
        ini.WriteString("b", c.text);
        EXPECT_EQ(ini.ReadBool("b"), c.expected);
    }
    // A name that does not exist reads as false, just like a text that is not true.
    EXPECT_FALSE(ini.ReadBool("missing"));
}

TEST_F(IniTest, WriteBoolWritesTrueOrFalse)
{
    openFirstItem("A");
    ini.WriteBool("on", true);
    ini.WriteBool("off", false);
    EXPECT_EQ(ini.ReadString("on"), "TRUE");
    EXPECT_EQ(ini.ReadString("off"), "FALSE");
    EXPECT_TRUE(ini.ReadBool("on"));
    EXPECT_FALSE(ini.ReadBool("off"));
}

TEST_F(IniTest, CursorMovesOverTheItemsOfTheOpenRootKey)
{
    load(crlf({"A:[%RootKey%]", "[%", "n:1", "%]", "[%", "n:2", "%]", "[%", "n:3", "%]", "B:[%RootKey%]"}));
    ini.OpenRootKey("A");
    EXPECT_TRUE(ini.RootKeyOpen());
    // Opening a root key does not open its first item; FirstItem has to follow before values can
    // be used.
    EXPECT_FALSE(ini.ItemOpen());
    std::vector<std::string> seen;
    for (ini.FirstItem(); ini.ItemOpen(); ini.NextItem())
        seen.push_back(ini.ReadString("n"));
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
    // Stepping past the last item also empties the current item key, so nothing points at item 3
    // any more.
    EXPECT_TRUE(ini.CurrentItem().empty());

    ini.OpenRootKey("B");
    ini.FirstItem(); // no items
    EXPECT_FALSE(ini.ItemOpen());
    // With no item open NextItem does nothing and raises no error, so a loop over an empty root
    // key ends at once.
    ini.NextItem();
    EXPECT_FALSE(ini.ItemOpen());
}

TEST_F(IniTest, OpenRootKeyClosesTheItemButKeepsTheCurrentItemKey)
{
    openFirstItem("A");
    const TNodeKey item = ini.CurrentItem();
    ini.OpenRootKey("B");
    EXPECT_FALSE(ini.ItemOpen());
    // The key still names A's item although no item counts as open. Whether values can be used is
    // told by ItemOpen, not by a key that is not empty.
    EXPECT_EQ(ini.CurrentItem(), item);
    ini.CloseItem();
    EXPECT_TRUE(ini.CurrentItem().empty());
}

// Root keys are saved in the order they were first opened, wherever the cursor goes later. The
// second item joins Protocol although COMSetting was added in between.
TEST_F(IniTest, NewRootKeysAndItemsAreAddedAfterTheExistingOnes)
{
    load(crlf({"Protocol:[%RootKey%]", "[%", "Caption:Demo", "%]"}));
    openFirstItem("COMSetting");
    ini.WriteString("Port", "COM1");
    ini.OpenRootKey("protocol");
    ini.AddItem();
    ini.WriteString("Caption", "Second");
    EXPECT_EQ(saved(), crlf({"Protocol:[%RootKey%]", "[%", "  Caption:Demo", "%]", "[%", "  Caption:Second",
                             "%]", "", "COMSetting:[%RootKey%]", "[%", "  Port:COM1", "%]"}));
}

TEST_F(IniTest, NextItemNeedsTheScopeThatLoadingSwitchesOn)
{
    // The current item is found by the tree's scoped search, which only a load
    // switches on: in a store that was never loaded NextItem ends the items.
    ini.OpenRootKey("A");
    // Two items are made on purpose: NextItem below then ends for want of the scope and not for
    // want of a second item.
    ini.AddItem();
    ini.AddItem();
    ini.FirstItem();
    ASSERT_TRUE(ini.ItemOpen());
    ini.NextItem();
    EXPECT_FALSE(ini.ItemOpen());
}

// The texts are compared letter by letter, odd spellings included. ValueExists has a wording of
// its own, while reading and writing share one; a change to any of them shows up here.
TEST_F(IniTest, TheCursorErrorsCarryTheirFixedTexts)
{
    EXPECT_EQ(errorText([&] { ini.AddItem(); }), "RootKey not Open.");
    EXPECT_EQ(errorText([&] { ini.ValueExists("x"); }), "ItemKey not opend");
    EXPECT_EQ(errorText([&] { ini.ReadString("x"); }), "Item Key not open.");
    EXPECT_EQ(errorText([&] { ini.WriteString("x", "1"); }), "Item Key not open.");
    EXPECT_EQ(errorText([&] { ini.ReadBool("x"); }), "Item Key not open.");
    EXPECT_EQ(errorText([&] { ini.WriteBool("x", true); }), "Item Key not open.");
    ini.OpenRootKey("A"); // a root key, but no item yet
    EXPECT_EQ(errorText([&] { ini.ReadString("x"); }), "Item Key not open.");
    EXPECT_EQ(errorText([&] { ini.ValueExists("x"); }), "ItemKey not opend");
    ini.AddItem();
    EXPECT_EQ(errorText([&] { ini.WriteString("x", "1"); }), "(no error)");
}

TEST_F(IniTest, LoadingAMissingFileFailsAndLeavesTheStoreAlone)
{
    openFirstItem("Kept");
    ini.WriteString("x", "1");
    const std::string missing = dir.fileStd("missing.ini");
    EXPECT_EQ(errorText([&] { ini.LoadFromFile(missing); }), "Ini file:" + missing + " not found.");
    // An empty name gives the temporary folder itself, and a folder gets the same "not found"
    // error as a missing file.
    EXPECT_EQ(errorText([&] { ini.LoadFromFile(dir.fileStd("")); }),
              "Ini file:" + dir.fileStd("") + " not found.");
    // The failed loads kept the cursor as well: the item opened before them can still be read
    // without opening it again.
    EXPECT_TRUE(ini.ItemOpen());
    EXPECT_EQ(ini.ReadString("x"), "1");
    EXPECT_EQ(saved(), crlf({"Kept:[%RootKey%]", "[%", "  x:1", "%]"}));
}

TEST_F(IniTest, AnItemBeforeAnyRootKeyStopsTheLoad)
{
    const std::string malformed = dir.fileStd("malformed.ini");
    writeBytes(malformed, crlf({"// no root key yet", "[%", "x:1", "%]", "A:[%RootKey%]"}));
    // The comment line is dropped, so the item start is the first line that counts. No root key is
    // open then, which gives the same error as AddItem without one.
    EXPECT_EQ(errorText([&] { ini.LoadFromFile(malformed); }), "RootKey not Open.");
    EXPECT_EQ(saved(), ""); // nothing after the item line was read

    TDKIniFile used; // also in a store whose cursor stood on a root key before
    // A load does not go on from the old cursor: were Old still open while reading, the item would
    // land under it and the load would succeed.
    used.OpenRootKey("Old");
    EXPECT_EQ(errorText([&] { used.LoadFromFile(malformed); }), "RootKey not Open.");
}

TEST_F(IniTest, ALoadReplacesTheWholeContent)
{
    openFirstItem("Old");
    ini.WriteString("x", "1");
    load(crlf({"New:[%RootKey%]", "[%", "y:2", "%]"}));
    EXPECT_EQ(saved(), crlf({"New:[%RootKey%]", "[%", "  y:2", "%]"}));
}

TEST_F(IniTest, SavingLeavesTheStoreUnchanged)
{
    load(fixture("second-example.ini"));
    const std::string first = saved();
    // Saved twice because one save could not show whether saving itself had changed the store.
    const std::string second = saved();
    EXPECT_EQ(first, second);
    EXPECT_EQ(itemCount("protocol"), 2);
}

TEST_F(IniTest, AnEmptyStoreSavesAnEmptyFileReplacingTheOldOne)
{
    // The old bytes are longer than the empty result, so any that stayed behind would be seen.
    writeBytes(path, "old content");
    EXPECT_EQ(saved(), "");
}

TEST_F(IniTest, ClearEmptiesTheStore)
{
    load(fixture("second-example.ini"));
    ini.Clear();
    EXPECT_EQ(saved(), "");
    // A cleared store can be filled again without a load, and only the new content is saved.
    ini.OpenRootKey("A");
    ini.AddItem();
    ini.WriteString("x", "1");
    EXPECT_EQ(saved(), crlf({"A:[%RootKey%]", "[%", "  x:1", "%]"}));
}

TEST_F(IniTest, AFileThatCannotBeWrittenRaisesAnError)
{
    openFirstItem("A");
    ini.WriteString("x", "1");
    const std::string inMissingFolder = dir.fileStd("no/such/folder/settings.ini");
    const std::string error = errorText([&] { ini.SaveToFile(inMissingFolder); });
    // rfind with position 0 tests whether the text starts this way. The system's reason follows it
    // and is left out of the comparison.
    EXPECT_EQ(error.rfind("Cannot create file \"" + inMissingFolder + "\".", 0), 0u) << error;
    EXPECT_EQ(saved(), crlf({"A:[%RootKey%]", "[%", "  x:1", "%]"})); // the store is unchanged
}

TEST_F(IniTest, RootKeysItemsAndValuesAreToldApartByWhereTheyStand)
{
    // A value named like a root key's own record, or whose text is a root key's
    // name, stays a value; a root key is found by its name only.
    load(crlf({"protocol:[%RootKey%]", "[%", "  RootKey:Other", "  Caption:protocol", "%]"}));
    // Opening a name that does not exist adds a root key at the end, which is why Other appears
    // last in the saved file below.
    ini.OpenRootKey("Other");
    ini.FirstItem();
    EXPECT_FALSE(ini.ItemOpen()); // a new, empty root key, not the value
    ini.OpenRootKey("PROTOCOL");
    ini.FirstItem();
    ASSERT_TRUE(ini.ItemOpen());
    EXPECT_EQ(ini.ReadString("rootkey"), "Other");
    EXPECT_EQ(ini.ReadString("Caption"), "protocol");
    ini.NextItem();
    EXPECT_FALSE(ini.ItemOpen());
    EXPECT_EQ(saved(), crlf({"protocol:[%RootKey%]", "[%", "  RootKey:Other", "  Caption:protocol", "%]", "",
                             "Other:[%RootKey%]"}));
}

TEST_F(IniTest, ValuesStoredWithoutTextAreReleasedAndReplacedCleanly)
{
    // Empty names and texts are kept as no text at all; replacing, clearing
    // and destroying must take back exactly the blocks that exist.
    openFirstItem("A");
    ini.WriteString("x", "");
    ini.WriteString("x", "1");
    ini.WriteString("x", "");
    // A value with an empty name can be stored and read back by that name, but the save leaves it
    // out, as it does x without text. Only y reaches the file.
    ini.WriteString("", "orphan");
    ini.WriteString("y", "2");
    EXPECT_EQ(ini.ReadString("x"), "");
    EXPECT_EQ(ini.ReadString(""), "orphan");
    EXPECT_EQ(saved(), crlf({"A:[%RootKey%]", "[%", "  y:2", "%]"}));
    ini.Clear();
    openFirstItem("B");
    ini.WriteString("z", "3");
    EXPECT_EQ(saved(), crlf({"B:[%RootKey%]", "[%", "  z:3", "%]"}));
}

TEST_F(IniTest, AfterClearNoRootKeyAndNoItemIsOpen)
{
    // Found by fuzzing: writes after a Clear went under the tree's root and the
    // saved file did not load again.
    ini.OpenRootKey("A");
    ini.AddItem();
    ini.WriteString("x", "1");
    ini.Clear();
    EXPECT_FALSE(ini.RootKeyOpen());
    EXPECT_FALSE(ini.ItemOpen());
    EXPECT_EQ(errorText([&] { ini.AddItem(); }), "RootKey not Open.");
    EXPECT_EQ(errorText([&] { ini.WriteString("y", "2"); }), "Item Key not open.");
    ini.SaveToFile(path);
    TDKIniFile reloaded;
    // An empty file is a valid one: it loads without error and gives an empty store.
    EXPECT_EQ(errorText([&] { reloaded.LoadFromFile(path); }), "(no error)");
    EXPECT_EQ(readBytes(path), "");

    ini.OpenRootKey("B");
    ini.AddItem();
    ini.WriteString("y", "2");
    ini.SaveToFile(path);
    // Loads into the same store a second time, this time with content.
    EXPECT_EQ(errorText([&] { reloaded.LoadFromFile(path); }), "(no error)");
    reloaded.OpenRootKey("b");
    reloaded.FirstItem();
    ASSERT_TRUE(reloaded.ItemOpen());
    EXPECT_EQ(reloaded.ReadString("y"), "2");
}

// Covers two points of failure: text that was read but does not parse, and a file whose bytes
// cannot be read at all. In both the old content and the cursor must survive.
TEST_F(IniTest, ALoadThatFailsLeavesTheStoreAsItWas)
{
    openFirstItem("Kept");
    ini.WriteString("x", "1");
    const std::string before = saved();

    const std::string malformed = dir.fileStd("malformed.ini");
    writeBytes(malformed, crlf({"// no root key yet", "[%", "a:1", "%]", "A:[%RootKey%]"}));
    EXPECT_EQ(errorText([&] { ini.LoadFromFile(malformed); }), "RootKey not Open.");
    EXPECT_EQ(saved(), before);

    // A file that is there but whose bytes cannot be read.
    const std::string error = errorText([&] { ini.LoadFromFile("/proc/self/mem"); });
    EXPECT_EQ(error.rfind("Cannot open file \"/proc/self/mem\".", 0), 0u) << error;
    EXPECT_EQ(saved(), before);
    EXPECT_TRUE(ini.ItemOpen()); // the cursor too
    EXPECT_EQ(ini.ReadString("x"), "1");
}

TEST_F(IniTest, TextsThatWouldRestructureTheFileAreRefused)
{
    // Found by fuzzing: this value used to save a file whose next load had a
    // root key Evil holding the item's later values.
    struct Case {
        std::string name, text, error;
    };
    // The marker is refused in any letter case and with blanks after it, because a load trims the
    // line's end and ignores case: "N:[%rootKEY%]" would come back as a root key N and not as a
    // value.
    const std::vector<Case> cases = {
        {"N", "a\r\n%]\r\nEvil:[%RootKey%]\r\n[%\r\n  X:y",
         "The text of \"N\" holds a line break or NUL, which the settings file cannot keep."},
        {"N", "line\nbreak",
         "The text of \"N\" holds a line break or NUL, which the settings file cannot keep."},
        {"N", "carriage\rreturn",
         "The text of \"N\" holds a line break or NUL, which the settings file cannot keep."},
        {"N", "nul\0inside"s,
         "The text of \"N\" holds a line break or NUL, which the settings file cannot keep."},
        {"Na\nme", "x",
         "The value name \"Na\nme\" holds a line break or NUL, which the settings file cannot keep."},
        {"N", "[%RootKey%]",
         "The text of \"N\" is the root-key marker, which the settings file cannot keep as a value."},
        {"N", "[%rootKEY%]\t ",
         "The text of \"N\" is the root-key marker, which the settings file cannot keep as a value."},
    };
    openFirstItem("A");
    // Written first so that the refused writes have something to destroy: the save below must
    // still show N:kept.
    ini.WriteString("N", "kept");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(errorText([&] { ini.WriteString(c.name, c.text); }), c.error);
    }
    // Near misses stay values: a blank after the colon, the marker inside a text.
    ini.WriteString("M", " [%RootKey%]");
    ini.WriteString("O", "x[%RootKey%]");
    EXPECT_EQ(saved(),
              crlf({"A:[%RootKey%]", "[%", "  N:kept", "  M: [%RootKey%]", "  O:x[%RootKey%]", "%]"}));
    TDKIniFile reloaded;
    reloaded.LoadFromFile(path);
    reloaded.OpenRootKey("A");
    reloaded.FirstItem();
    ASSERT_TRUE(reloaded.ItemOpen());
    EXPECT_EQ(reloaded.ReadString("M"), " [%RootKey%]");
    EXPECT_EQ(reloaded.ReadString("O"), "x[%RootKey%]");
}

// Starts each test with one content on disk and another in the store, so the file's bytes tell
// whether a save took place, failed cleanly or stopped halfway.
class IniSaveTest : public IniTest {
protected:
    const std::string old = crlf({"Old:[%RootKey%]", "[%", "  x:1", "%]"});
    // The long value makes this text larger than the 1024-byte limit set in the full-disk test, so
    // that write must fail partway.
    const std::string updated = crlf({"New:[%RootKey%]", "[%", "  y:" + std::string(4096, 'v'), "%]"});

    void SetUp() override
    {
        IniTest::SetUp();
        writeBytes(path, old);
        openFirstItem("New");
        ini.WriteString("y", std::string(4096, 'v'));
    }

    // Hidden is needed because the temporary files' names start with a dot; without it a file left
    // behind would go unnoticed.
    QStringList folderEntries() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

TEST_F(IniSaveTest, ASuccessfulSaveReplacesTheFileAndLeavesNothingElse)
{
    ::chmod(path.c_str(), 0640);
    ini.SaveToFile(path);
    EXPECT_EQ(readBytes(path), updated);
    EXPECT_EQ(folderEntries(), QStringList{"settings.ini"});
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits from st_mode, leaving only the permission and special bits
    // to compare.
    EXPECT_EQ(status.st_mode & 07777, 0640u); // the old file's permissions stay
}

TEST_F(IniSaveTest, ASaveThroughALinkReplacesTheLinksTarget)
{
    const std::string link = dir.fileStd("link.ini");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    ini.SaveToFile(link);
    struct stat status {};
    // lstat looks at the link itself, where stat would follow it. A save that put its new file at
    // the link's own path would turn the link into a regular file and leave the target with the
    // old bytes.
    ASSERT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(readBytes(path), updated);
}

TEST_F(IniSaveTest, ADiskThatFillsUpLeavesTheOldFileWhole)
{
    // A file size limit fails the write as a full disk does.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit oldLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    rlimit small = oldLimit;
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so it surrounds this one call and is lifted before
    // the checks: saved() below writes more than 1024 bytes itself.
    const std::string error = errorText([&] { ini.SaveToFile(path); });
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(error.rfind("Cannot write file \"" + path + "\".", 0), 0u) << error;
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(folderEntries(), QStringList{"settings.ini"}); // no temporary file left
    EXPECT_EQ(saved(), updated); // the store is unchanged and saves once there is room
}

// A shared settings file the user may write in a folder the user may not:
// no temporary file can be made beside it, so it is rewritten in place.
TEST_F(IniSaveTest, AWritableFileInAFolderThatCannotBeWrittenIsRewrittenInPlace)
{
    // Making a new file needs write permission on the folder, while rewriting an existing one
    // needs it only on the file. Mode 0555 takes away the first and leaves the second.
    ASSERT_EQ(::chmod(dir.fileStd("").c_str(), 0555), 0);
    // Asks the system and not the user id whether the mode has any effect. The mode is put back
    // before skipping, as it is after the save, so the folder can be emptied again.
    if (::access(dir.fileStd("").c_str(), W_OK) == 0) {
        ::chmod(dir.fileStd("").c_str(), 0755);
        GTEST_SKIP() << "permissions do not bind this user (root); the in-place tests below stand in";
    }
    const std::string error = errorText([&] { ini.SaveToFile(path); });
    ::chmod(dir.fileStd("").c_str(), 0755);
    EXPECT_EQ(error, "(no error)");
    EXPECT_EQ(readBytes(path), updated);
}

// The same fallback as root sees it: the step that makes the temporary file
// fails as a folder that cannot be written makes it fail.
class ReplaceFileTest : public IniSaveTest {
protected:
    // Acts as a system call that fails: it returns -1 and leaves the reason in errno, where the
    // code under test finds it. The number is captured by value, since the maker is used after
    // this function has returned.
    static TemporaryFileMaker failingWith(int error)
    {
        return [error](std::string &) {
            errno = error;
            return -1;
        };
    }
    std::string replace(const std::string &file, const std::string &bytes, int error)
    {
        return errorText([&] { ReplaceFileBytes(file, bytes, failingWith(error)); });
    }
};

TEST_F(ReplaceFileTest, WhereNoTemporaryFileCanBeMadeTheFileIsRewrittenInPlace)
{
    // Taken before the first rewrite. A new file moved into place would have another inode, so
    // equal numbers at the end show that the file was written in place.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // These three say that no file may be made in this folder, which tells nothing about the file
    // itself, so writing in place is worth trying.
    for (const int error : {EACCES, EPERM, EROFS}) {
        SCOPED_TRACE(error);
        writeBytes(path, old);
        EXPECT_EQ(replace(path, updated, error), "(no error)");
        EXPECT_EQ(readBytes(path), updated);
        // Shorter than what was there: nothing of the old bytes stays behind.
        EXPECT_EQ(replace(path, "A:[%RootKey%]\r\n", error), "(no error)");
        // The file shrinks from 4127 bytes to 15 here, so the rewrite has to cut off the rest as
        // well as write from the start.
        EXPECT_EQ(readBytes(path), "A:[%RootKey%]\r\n");
    }
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // the same file, not a new one
    EXPECT_EQ(folderEntries(), QStringList{"settings.ini"});
}

// The message names the first failure, the one of the temporary file, and not a later one from
// trying in place. On a full disk, writing in place could destroy the old content without room for
// the new.
TEST_F(ReplaceFileTest, InPlaceNeedsAFileThereAndAnyOtherFailureStillEndsTheSave)
{
    struct Case {
        const char *what;
        std::string file;
        int error;
        std::string message;
    };
    const std::string missing = dir.fileStd("missing.ini");
    const std::vector<Case> cases = {
        {"no file to rewrite: the reason no new one could be made", missing, EACCES,
         "Cannot create file \"" + missing + "\". " + std::strerror(EACCES)},
        {"a full disk is no reason to write in place", path, ENOSPC,
         "Cannot create file \"" + path + "\". " + std::strerror(ENOSPC)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(replace(c.file, updated, c.error), c.message);
        // Holds for the missing-file row too: a failure for one file must not touch its neighbour.
        EXPECT_EQ(readBytes(path), old);
    }
    // Rewriting in place must not create the file it was meant to rewrite.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
}

TEST_F(ReplaceFileTest, AFileThatCannotBeWrittenInPlaceKeepsItsBytes)
{
    // Read-only mode does not stop root, so the rewrite would succeed and there would be no
    // failure to check.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes a read-only file";
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Both ways are closed now: no temporary file can be made and the file cannot be opened for
    // writing. The old bytes must stay and the first reason is reported.
    const std::string error = replace(path, updated, EACCES);
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(error, "Cannot create file \"" + path + "\". " + std::strerror(EACCES));
    EXPECT_EQ(readBytes(path), old);
}

// A save that was killed leaves its temporary file; the next save takes away
// those of this program that are old enough not to be another instance's save.
TEST_F(IniSaveTest, StaleTemporaryFilesOfKilledSavesAreRemovedAtTheNextSave)
{
    const auto make = [this](const QString &name, std::time_t age) {
        const std::string file = dir.fileStd(name);
        writeBytes(file, old);
        const std::time_t when = std::time(nullptr) - age;
        // Sets access and modification time alike, age seconds in the past, so the file looks old
        // however its age is judged.
        const timespec times[2] = {{when, 0}, {when, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    // The first two have the full prefix, six characters after it and some age, so they go.
    // "fresh1" also has six characters but age 0, and "toolong1" has eight, so both stay. The test
    // fixes the age limit only to somewhere above 0 and up to 120 seconds.
    make(".oxaport-save-a1B2c3", 3600);
    make(".oxaport-save-Zz9yY8", 120);
    make(".oxaport-save-fresh1", 0);      // maybe another instance's save right now
    make(".oxaport-save-toolong1", 3600); // not a name of ours
    make(".other-save-a1B2c3", 3600);
    make("oxaport-save-a1B2c3", 3600);
    ASSERT_TRUE(QDir().mkpath(dir.file("sub")));
    make("sub/.oxaport-save-a1B2c3", 3600); // only beside the settings file
    ini.SaveToFile(path);
    EXPECT_EQ(readBytes(path), updated);
    // The lists are compared in order, and entryList sorts by name, so the expected names must be
    // given sorted.
    EXPECT_EQ(folderEntries(),
              (QStringList{".other-save-a1B2c3", ".oxaport-save-fresh1", ".oxaport-save-toolong1",
                           "oxaport-save-a1B2c3", "settings.ini"}));
    EXPECT_TRUE(QFile::exists(dir.file("sub/.oxaport-save-a1B2c3")));
}

TEST_F(IniTest, ANulEndsTheTextAndTheStoreSaysWhere)
{
    load(crlf({"A:[%RootKey%]", "[%", "  x:1", "%]"}));
    // npos means that the whole file was read and no NUL cut it short.
    EXPECT_EQ(ini.UnreadFrom(), std::string::npos);
    // The NUL comes right after this part, so its offset is the part's length: 15 + 4 + 7 + 4 + 4
    // = 34 bytes. "Vi" is a line without a colon and is dropped.
    const std::string head = crlf({"A:[%RootKey%]", "[%", "  x:1", "%]", "Vi"});
    load(head + "\0ew:[%RootKey%]\r\n"s + crlf({"[%", "  y:2", "%]"}));
    EXPECT_EQ(ini.UnreadFrom(), head.size());
    EXPECT_EQ(saved(), crlf({"A:[%RootKey%]", "[%", "  x:1", "%]"}));
    ini.Clear();
    // Clearing also forgets the position, which belonged to the content that is gone.
    EXPECT_EQ(ini.UnreadFrom(), std::string::npos);
}

TEST_F(IniTest, OnlyARegularFileIsRead)
{
    const std::string fifo = dir.fileStd("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Loaded first so that the last check can show that the refused FIFO left this content alone.
    load(crlf({"A:[%RootKey%]"}));
    // Opened for reading, a FIFO without a writer would hold the program forever.
    EXPECT_EQ(errorText([&] { ini.LoadFromFile(fifo); }),
              "Cannot open file \"" + fifo + "\". It is not a regular file.");
    EXPECT_EQ(saved(), crlf({"A:[%RootKey%]"}));
}

// Unlike the errors for value names, these show line breaks and NUL as escapes: the name
// "Line\nbreak" appears with a backslash and an n, which is why the expected forms are raw
// strings.
TEST_F(IniTest, RootKeyNamesThatWouldRestructureTheFileAreRefused)
{
    struct Case {
        std::string name, shown;
    };
    for (const Case &c :
         {Case{"Evil\r\n[%\r\n  X:y", R"(Evil\r\n[%\r\n  X:y)"}, Case{"Line\nbreak", R"(Line\nbreak)"},
          Case{"Carriage\rreturn", R"(Carriage\rreturn)"}, Case{"View\0hidden"s, R"(View\0hidden)"}}) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(errorText([&] { ini.OpenRootKey(c.name); }),
                  "The root key name \"" + c.shown
                      + "\" holds a line break or NUL, which the settings file cannot keep.");
        // The name is refused before anything is opened or added, so the save below holds View
        // alone.
        EXPECT_FALSE(ini.RootKeyOpen());
    }
    ini.OpenRootKey("View");
    EXPECT_EQ(saved(), crlf({"View:[%RootKey%]"}));
}

} // namespace
