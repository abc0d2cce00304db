// SPDX-License-Identifier: MIT
#include "PackagingFixture.h"
#include "config/SettingsFile.h"
#include "config/dkIniTools.h"
#include "protocol/OXAport_Library.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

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

// Whoever receives the program, the header or the example may use and copy
// them: each says so.
TEST_F(InstalledTree, TheProgramTheHeaderAndTheExampleCarryTheMitLicence)
{
    const auto text = [](const QString &file) {
        QFile in(Path(file));
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    };
    const QString copyright = text("share/doc/oxaport/copyright");
    EXPECT_TRUE(copyright.contains("\nFiles: *\nCopyright: 2026 The OXA port developers\nLicense: MIT\n"))
        << copyright.toStdString();
    EXPECT_TRUE(copyright.contains("Permission is hereby granted, free of charge"))
        << copyright.toStdString();
    for (const char *source :
         {"include/oxaport/OXAport_Protocol.h", "share/doc/oxaport/examples/example_xor_frame.c"})
        EXPECT_TRUE(text(source).startsWith("/* SPDX-License-Identifier: MIT */\n")) << source;
    EXPECT_TRUE(text("share/metainfo/org.oxaport.oxaport.metainfo.xml")
                    .contains("<project_license>MIT</project_license>"));
}

// Installed under any prefix, the program keeps its settings in the user's
// folder even where it could write beside itself (run as root); the build's
// own program keeps them beside itself.
TEST_F(InstalledTree, TheInstalledProgramNeverKeepsItsSettingsBesideItself)
{
    const std::string program = Path("bin/oxaport").toStdString();
    const auto writable = [](const std::string &) { return true; };
    EXPECT_TRUE(IsInstalledExecutable(program));
    EXPECT_NE(SettingsLocation(program, writable).SaveTo, Path("bin/oxaport.ini").toStdString());
    const std::string built = std::string(BuildDir) + "/app/oxaport";
    EXPECT_FALSE(IsInstalledExecutable(built));
    EXPECT_EQ(SettingsLocation(built, writable).SaveTo, built + ".ini");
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

// Whether the process maps the file, as /proc shows it.
bool Maps(qint64 pid, const QString &file)
{
    QFile maps(QString("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(file.toLocal8Bit());
}

// Whether the process has a handler of its own for the signal, as /proc shows it.
bool Catches(qint64 pid, int signal)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

// The installed program, run by a user who cannot write beside it, takes the
// installation's default settings and starts the Modbus library from the
// installed folder; at its end it keeps the settings in the user's folder.
TEST_F(InstalledTree, TheInstalledProgramStartsTheShippedModbusLibrary)
{
    TempDir config;
    const QFileDevice::Permissions everyone =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(prefix->path(), everyone));
    ASSERT_TRUE(
        QFile::setPermissions(config.path(), everyone | QFileDevice::WriteGroup | QFileDevice::WriteOther));

    // Root may write anywhere, so the program runs as "nobody"; another user
    // finds the folder of the program read-only.
    const bool root = ::geteuid() == 0;
    const passwd *nobody = ::getpwnam("nobody");
    if (root) {
        ASSERT_NE(nobody, nullptr);
    }
    const uid_t nobodyUid = nobody ? nobody->pw_uid : 0;
    const gid_t nobodyGid = nobody ? nobody->pw_gid : 0;
    const QString bin = Path("bin");
    if (!root) {
        ASSERT_TRUE(QFile::setPermissions(bin, everyone & ~QFileDevice::WriteOwner));
    }

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_DIRS", Path("etc/xdg"));
    environment.insert("XDG_CONFIG_HOME", config.path());
    environment.insert("HOME", config.path());
    environment.remove("XDG_RUNTIME_DIR");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    if (root)
        program.setChildProcessModifier([nobodyUid, nobodyGid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGid) != 0 || ::setuid(nobodyUid) != 0)
                ::_exit(127);
        });
    program.start(Path("bin/oxaport"), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The library starts while the window is being made, and SIGTERM closes the
    // window only from when the program handles it; until then it ends the
    // program unsaved. So both are awaited before the signal is sent.
    const QString modbus = Path(QString(LibraryDir) + '/' + ModbusLibraryName);
    QElapsedTimer waited;
    waited.start();
    bool started = false;
    bool handlesTerm = false;
    while (!(started && handlesTerm) && program.state() == QProcess::Running && waited.elapsed() < 120000) {
        started = Maps(program.processId(), modbus);
        handlesTerm = Catches(program.processId(), SIGTERM);
        if (!(started && handlesTerm))
            program.waitForFinished(50);
    }
    QByteArray output = program.readAll();
    EXPECT_TRUE(started) << output.toStdString();
    EXPECT_TRUE(handlesTerm) << output.toStdString();

    program.terminate(); // closes the window as a user would, saving the settings
    EXPECT_TRUE(program.waitForFinished(60000));
    if (!root)
        QFile::setPermissions(bin, everyone);
    output += program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("bin/oxaport.ini")));

    TDKIniFile saved;
    ASSERT_TRUE(QFileInfo(config.file("oxaport/OXAport.ini")).isFile());
    saved.LoadFromFile(config.fileStd("oxaport/OXAport.ini"));
    saved.OpenRootKey("Protocol");
    saved.FirstItem();
    ASSERT_TRUE(saved.ItemOpen());
    EXPECT_EQ(QString::fromStdString(saved.ReadString("Library")), modbus);
}

} // namespace
