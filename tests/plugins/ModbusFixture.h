// SPDX-License-Identifier: MIT
#pragma once

#include "ModbusPaths.h"
#include "protocol/OXAport_Library.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace host = OXAport_Library;

using Bytes = std::vector<uint8_t>;

// "11 03 00 6B" to bytes, so tables read like a line monitor.
inline Bytes Hex(const std::string &text)
{
    Bytes bytes;
    std::istringstream in(text);
    for (std::string item; in >> item;)
        bytes.push_back(uint8_t(std::stoul(item, nullptr, 16)));
    return bytes;
}

inline Bytes Join(const std::vector<Bytes> &parts)
{
    Bytes joined;
    for (const Bytes &part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The Modbus RTU library loaded as the program loads it, with its calls made
// as the window makes them.
class ModbusLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::SetMessageSink(&sink);
        ASSERT_TRUE(host::LoadProtocolLibrary(ModbusLibraryPath));
    }

    void TearDown() override
    {
        EXPECT_TRUE(host::UnloadProtocolLibrary());
        host::SetMessageSink(nullptr);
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
        Bytes bytes; // the buffer the host reads back
    };

    // The line of the command list that holds the function code.
    static int32_t PositionOf(uint8_t functionCode)
    {
        for (int32_t position = 1; position <= 8; ++position)
            if (host::GetCommandIndex(position) == functionCode)
                return position;
        ADD_FAILURE() << "no command with code " << int(functionCode);
        return 0;
    }

    // A protocol send as the window runs it, with the parameter block one
    // byte longer than the parameters, released also when they are none.
    static Outcome EncodeAt(int32_t position, const Bytes &params)
    {
        host::ClearDecodeBuffer();
        TProtocolPacket packet;
        host::InitPacket(&packet, OXA_BUFFER_ALL);
        const auto count = int32_t(params.size());
        host::AllocPacketBuffer(&packet, OXA_BUFFER_PARAM, count + 1);
        packet.Command = host::GetCommandIndex(position);
        packet.OnMessage = &host::ShowProtocolMessage;
        packet.ParamLen = count;
        std::copy(params.begin(), params.end(), packet.ParamData);
        Outcome outcome{host::ProtocolEncode(&packet), {}};
        if (outcome.result == 0)
            outcome.bytes.assign(packet.FrameData, packet.FrameData + packet.FrameLen);
        if (packet.ParamData && packet.ParamLen == 0)
            packet.ParamLen = 1;
        host::FreePacketBuffer(&packet, OXA_BUFFER_ALL);
        return outcome;
    }

    static Outcome EncodeCommand(uint8_t functionCode, const Bytes &params)
    {
        return EncodeAt(PositionOf(functionCode), params);
    }

    static Outcome Decode(const Bytes &block)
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

    // A wizard run for the command code as the window runs it.
    static Outcome WizardFor(uintptr_t window, int32_t functionCode)
    {
        TProtocolPacket packet;
        host::InitPacket(&packet, OXA_BUFFER_ALL);
        packet.Command = functionCode;
        packet.OnMessage = &host::ShowProtocolMessage;
        Outcome outcome{host::GetWizareInput(window, &packet), {}};
        if (outcome.result == 0)
            outcome.bytes.assign(packet.ParamData, packet.ParamData + packet.ParamLen);
        host::FreePacketBuffer(&packet, OXA_BUFFER_ALL);
        return outcome;
    }

    // Every packet the blocks bring, one after the other.
    static Bytes DecodeBlocks(const std::vector<Bytes> &blocks)
    {
        Bytes shown;
        for (const Bytes &block : blocks) {
            const Outcome outcome = Decode(block);
            if (outcome.result == 0) {
                EXPECT_FALSE(outcome.bytes.empty());
                shown.insert(shown.end(), outcome.bytes.begin(), outcome.bytes.end());
            }
        }
        return shown;
    }

    RecordingSink sink;
};

// Acts on the library's modal dialog once it is open, found by its object
// name; stops looking when the object goes.
class DialogDriver {
public:
    DialogDriver(const QString &objectName, std::function<void(QDialog *)> act)
    {
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this, objectName, act] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != objectName)
                return;
            poll_.stop();
            act(dialog);
        });
        poll_.start(10);
    }

private:
    QTimer poll_;
};
