#include "PackagingFixture.h"
#include "config/dkIniTools.h"
#include "protocol/OXAport_Library.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The build installed once, with cmake --install, into a temporary prefix.
class InstalledTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix = new TempDir;
        installed = RunCommand(CMakeCommand, {"--install", BuildDir, "--prefix", prefix->path()});
    }

    static void TearDownTestSuite()
    {
        delete prefix;
        prefix = nullptr;
    }

    void SetUp() override { ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString(); }

    static QString Path(const QString &relative) { return prefix->file(relative); }

    static inline TempDir *prefix = nullptr;
    static inline CommandRun installed;
};

TEST_F(InstalledTree, HoldsTheProgramItsLibrariesTheHeaderAndTheMenuEntry)
{
    QStringList expected = ShippedFiles();
    expected << "etc/xdg/oxaport/OXAport.ini";
    for (const QString &file : expected)
        EXPECT_TRUE(QFileInfo(Path(file)).isFile()) << file.toStdString();
    EXPECT_TRUE(QFileInfo(Path("bin/oxaport")).isExecutable());

    // Nothing else: no test double, no benchmark, no static library.
    QStringList unexpected = FilesBelow(prefix->path());
    for (const QString &file : expected)
        unexpected.removeAll(file);
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(' ').toStdString();
}

TEST_F(InstalledTree, TheDefaultSettingsStartTheModbusLibraryFromWhereItWasInstalled)
{
    TDKIniFile ini;
    ini.LoadFromFile(Path("etc/xdg/oxaport/OXAport.ini").toStdString());
    ini.OpenRootKey("Protocol");
    ini.FirstItem();
    ASSERT_TRUE(ini.ItemOpen());
    EXPECT_EQ(ini.ReadString("Caption"), "Modbus RTU");
    EXPECT_EQ(QString::fromStdString(ini.ReadString("Library")),
              Path(QString(LibraryDir) + '/' + ModbusLibraryName));
    EXPECT_TRUE(ini.ReadBool("Default"));
    ini.NextItem();
    ASSERT_TRUE(ini.ItemOpen());
    EXPECT_EQ(QString::fromStdString(ini.ReadString("Library")),
              Path(QString(LibraryDir) + '/' + ExampleLibraryName));
    ini.OpenRootKey("Option");
    ini.FirstItem();
    ASSERT_TRUE(ini.ItemOpen());
    EXPECT_TRUE(ini.ReadBool("AutoStartProtocol"));
}

TEST_F(InstalledTree, TheMenuEntryAndTheMetadataPassTheirValidators)
{
    const CommandRun desktop =
        RunCommand("desktop-file-validate", {Path("share/applications/oxaport.desktop")});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.output.toStdString();
    EXPECT_TRUE(desktop.output.isEmpty()) << desktop.output.toStdString();
    const CommandRun metadata = RunCommand(
        "appstreamcli", {"validate", "--no-net", Path("share/metainfo/org.oxaport.oxaport.metainfo.xml")});
    EXPECT_EQ(metadata.exitCode, 0) << metadata.output.toStdString();

    QFile entry(Path("share/applications/oxaport.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
    for (const char *line : {"Name=OXA port", "Exec=oxaport", "Icon=oxaport", "Terminal=false",
                             "Categories=Development;Electronics;"})
        EXPECT_TRUE(lines.contains(line)) << line;
}

// An author with only the installed header and guide builds a library that
// the program loads.
TEST_F(InstalledTree, TheInstalledHeaderBuildsALibraryTheProgramLoads)
{
    TempDir out;
    const QString library = out.file("libxorframe.so");
    const CommandRun cc = RunCommand(CCompiler, {"-shared", "-fPIC", "-Wall", "-Wextra", "-Werror",
                                                 "-I" + Path("include/oxaport"), "-o", library,
                                                 Path("share/doc/oxaport/examples/example_xor_frame.c")});
    ASSERT_EQ(cc.exitCode, 0) << cc.output.toStdString();
    EXPECT_TRUE(OXAport_Library::LoadProtocolLibrary(library));
    EXPECT_TRUE(OXAport_Library::UnloadProtocolLibrary());
}

} // namespace
