// SPDX-License-Identifier: MIT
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

// Where the test libraries record their calls, and the environment that
// shapes their answers; both are undone when the object goes.
class LibraryLog {
public:
    LibraryLog()
    {
        path_ = dir_.fileStd("calls.log");
        setenv("OXA_TEST_LIBRARY_LOG", path_.c_str(), 1);
    }
    ~LibraryLog()
    {
        unsetenv("OXA_TEST_LIBRARY_LOG");
        for (const char *name : envNames_)
            unsetenv(name);
    }
    LibraryLog(const LibraryLog &) = delete;
    LibraryLog &operator=(const LibraryLog &) = delete;

    bool isValid() const { return dir_.isValid(); }
    const TempDir &dir() const { return dir_; }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream file(path_);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    // The texts the test library answers with, and its other settings.
    void SetEnv(const char *name, const std::string &value)
    {
        setenv(name, value.c_str(), 1);
        envNames_.push_back(name);
    }

private:
    TempDir dir_;
    std::string path_;
    std::vector<const char *> envNames_;
};

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(log.isValid());
        host::SetLibraryLoader({&watch::Open, &watch::Symbol, &watch::Close});
    }

    void TearDown() override
    {
        host::SetLibraryLoader(host::SystemLibraryLoader());
        EXPECT_TRUE(host::UnloadProtocolLibrary());
    }

    std::vector<std::string> Log() const { return log.Lines(); }
    void SetLibraryEnv(const char *name, const std::string &value) { log.SetEnv(name, value); }

    LibraryLog log;
    const TempDir &dir = log.dir();
    RecordingSink sink;
    ProtocolSession session{sink}; // also hands the sink to the host
};
