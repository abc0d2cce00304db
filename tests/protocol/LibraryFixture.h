#pragma once

#include "protocol/OXAport_Library.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <optional>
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
        host::SetMessageSink(&sink);
    }

    void TearDown() override
    {
        host::SetLibraryLoader(host::SystemLibraryLoader());
        EXPECT_TRUE(host::UnloadProtocolLibrary());
        host::SetMessageSink(nullptr);
        unsetenv("OXA_TEST_LIBRARY_LOG");
    }

    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::ifstream file(watch::logPath);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    // The two-step text exchange as the window runs it.
    static std::optional<std::string> TextOf(int32_t (*exchange)(char *))
    {
        const int32_t length = exchange(nullptr);
        if (length <= 0)
            return std::nullopt;
        std::vector<char> block(size_t(length) + 1);
        if (exchange(block.data()) != 0)
            return std::nullopt;
        return std::string(block.data(), size_t(length));
    }

    struct Outcome {
        int32_t result;
        std::vector<uint8_t> bytes; // the buffer the host reads back
    };

    // A protocol send as the window runs it: the parameter block one byte
    // longer than the parameters, and the whole packet released afterwards.
    static Outcome Encode(int32_t position, const std::vector<uint8_t> &params)
    {
        host::ClearDecodeBuffer();
        TProtocolPacket packet;
        host::InitPacket(&packet, OXA_BUFFER_ALL);
        const auto n = int32_t(params.size());
        host::AllocPacketBuffer(&packet, OXA_BUFFER_PARAM, n + 1);
        packet.Command = host::GetCommandIndex(position);
        packet.OnMessage = &host::ShowProtocolMessage;
        packet.ParamLen = n;
        std::copy(params.begin(), params.end(), packet.ParamData);
        Outcome outcome{host::ProtocolEncode(&packet), {}};
        if (outcome.result == 0)
            outcome.bytes.assign(packet.FrameData, packet.FrameData + packet.FrameLen);
        host::FreePacketBuffer(&packet, OXA_BUFFER_ALL);
        return outcome;
    }

    static Outcome Decode(const std::vector<uint8_t> &block)
    {
        TProtocolPacket packet;
        host::InitPacket(&packet, OXA_BUFFER_ALL);
        host::AllocPacketBuffer(&packet, OXA_BUFFER_RAW, int32_t(block.size()));
        packet.Command = 0;
        packet.OnMessage = &host::ShowProtocolMessage;
        std::copy(block.begin(), block.end(), packet.RawData);
        Outcome outcome{host::ProtocolDecode(&packet), {}};
        if (outcome.result == 0)
            outcome.bytes.assign(packet.DecodedData, packet.DecodedData + packet.DecodedLen);
        host::FreePacketBuffer(&packet, OXA_BUFFER_ALL);
        return outcome;
    }

    static Outcome Wizard(uintptr_t window, int32_t position)
    {
        TProtocolPacket packet;
        host::InitPacket(&packet, OXA_BUFFER_ALL);
        packet.Command = host::GetCommandIndex(position);
        packet.OnMessage = &host::ShowProtocolMessage;
        Outcome outcome{host::GetWizareInput(window, &packet), {}};
        if (outcome.result == 0)
            outcome.bytes.assign(packet.ParamData, packet.ParamData + packet.ParamLen);
        host::FreePacketBuffer(&packet, OXA_BUFFER_ALL);
        return outcome;
    }

    TempDir dir;
    RecordingSink sink;
};
