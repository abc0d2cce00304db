#pragma once

#include "protocol/OXAport_Library.h"
#include "protocol/ProtocolSession.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace host = OXAport_Library;

// The test libraries append one line per call they receive to the file named
// by OXA_TEST_LIBRARY_LOG; the watching loader below appends its own steps to
// the same file, so one file holds the whole order of events.
namespace watch {
inline std::string logPath;
inline int lastOpenFlags = 0;

// Reads the path from the environment, so that it still works while the
// program ends and its statics go away.
inline void Append(const std::string &line)
{
    if (const char *path = std::getenv("OXA_TEST_LIBRARY_LOG"))
        std::ofstream(path, std::ios::app) << line << '\n';
}

inline void *Open(const char *path, int flags)
{
    Append("open " + std::string(path));
    lastOpenFlags = flags;
    return dlopen(path, flags);
}

inline void *Symbol(void *handle, const char *name)
{
    Append("lookup " + std::string(name));
    return dlsym(handle, name);
}

inline int Close(void *handle)
{
    Append("close");
    return dlclose(handle);
}

inline int FailToClose(void *)
{
    Append("close failed");
    return -1;
}
} // namespace watch

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        watch::logPath = dir.fileStd("calls.log");
        setenv("OXA_TEST_LIBRARY_LOG", watch::logPath.c_str(), 1);
        host::SetLibraryLoader({&watch::Open, &watch::Symbol, &watch::Close});
    }

    void TearDown() override
    {
        host::SetLibraryLoader(host::SystemLibraryLoader());
        EXPECT_TRUE(host::UnloadProtocolLibrary());
        unsetenv("OXA_TEST_LIBRARY_LOG");
        for (const char *name : envNames)
            unsetenv(name);
    }

    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::ifstream file(watch::logPath);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    // The texts the test library answers with, and its other settings, for
    // this test only.
    void SetLibraryEnv(const char *name, const std::string &value)
    {
        setenv(name, value.c_str(), 1);
        envNames.push_back(name);
    }

    TempDir dir;
    RecordingSink sink;
    ProtocolSession session{sink}; // also hands the sink to the host
    std::vector<const char *> envNames;
};
