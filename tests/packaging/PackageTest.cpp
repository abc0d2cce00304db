// SPDX-License-Identifier: MIT
#include "PackagingFixture.h"

#include <QDirIterator>
#include <QRegularExpression>

namespace {

// Builds a Debian package from the existing build tree with CPack, then checks the finished file
// from outside with dpkg-deb and lintian. The single test goes from control fields to the
// configuration file, the file list and lintian's errors, all on the one package. Field supplies
// the control fields as trimmed text, so they can be compared without the trailing newline.
QString Field(const QString &package, const char *name)
{
    return RunCommand("dpkg-deb", {"--field", package, name}).output.trimmed();
}

// The Debian package made from the build with CPack, as scripts/package.sh
// makes it from its own optimised build. One test: making it takes a while.
TEST(DebianPackage, NamesItsDependenciesHoldsTheInstalledFilesAndPassesLintian)
{
    TempDir out;
    const CommandRun made =
        RunCommand(CPackCommand, {"-G", "DEB", "--config", QString(BuildDir) + "/CPackConfig.cmake", "-B",
                                  out.path(), "-D", "CPACK_INSTALL_PREFIX=/usr"});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    // The package's file name is left to CPack, so it is found by its suffix.
    QDirIterator debs(out.path(), {"*.deb"}, QDir::Files);
    ASSERT_TRUE(debs.hasNext()) << made.output.toStdString();
    const QString package = debs.next();

    EXPECT_EQ(Field(package, "Package"), "oxaport");
    EXPECT_EQ(Field(package, "Version"), Version);
    EXPECT_EQ(Field(package, "Section"), "electronics");
    const QString depends = Field(package, "Depends");
    for (const char *library : {"libc6", "libqt6widgets6", "libqt6serialport6"})
        EXPECT_TRUE(depends.contains(library)) << library << " in " << depends.toStdString();
    // A substring match, so "libmodbus" also catches a package name such as libmodbus5.
    for (const char *tool : {"socat", "libmodbus", "libgtest", "xvfb"})
        EXPECT_FALSE(depends.contains(tool)) << tool << " in " << depends.toStdString();
    const QString description = Field(package, "Description");
    EXPECT_TRUE(description.startsWith("serial-port terminal and protocol tester"))
        << description.toStdString();
    EXPECT_TRUE(description.contains("sudo adduser $USER dialout")) << description.toStdString();
    EXPECT_EQ(RunCommand("dpkg-deb", {"--info", package, "conffiles"}).output.trimmed(),
              "/etc/xdg/oxaport/OXAport.ini");

    const CommandRun contents = RunCommand("dpkg-deb", {"--contents", package});
    ASSERT_EQ(contents.exitCode, 0) << contents.output.toStdString();
    QStringList files;
    // The listing looks like tar's: directories start with 'd', and the path is the last field,
    // which works as long as no path holds a space.
    for (const QString &line : contents.output.split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith('d'))
            files << line.section(' ', -1);
    QStringList expected = {"./etc/xdg/oxaport/OXAport.ini"};
    for (const QString &file : ShippedFiles())
        expected << "./usr/" + file;
    expected.sort();
    files.sort();
    EXPECT_EQ(files, expected);

    const CommandRun lintian = RunCommand("lintian", {package});
    // Multiline makes ^ match at each line, not just at the start of the output; warnings do not
    // fail the test.
    EXPECT_FALSE(lintian.output.contains(QRegularExpression("^E: ", QRegularExpression::MultilineOption)))
        << lintian.output.toStdString();
}

} // namespace
