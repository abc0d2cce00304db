// SPDX-License-Identifier: MIT
#pragma once

#include "input/transfer/EngineBase.h"
#include "input/transfer/XmodemCheck.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

// A block as a sender frames it; written here from the protocol, not from the engine.
inline Bytes XmodemFrame(std::uint8_t number, Bytes data, bool crc)
{
    // Only exactly 1024 bytes get Stx; any other size gets Soh, and the data is not padded here.
    // Block 1 starts with its number and complement, 01 FE.
    Bytes frame{data.size() == 1024 ? TransferByte::Stx : TransferByte::Soh, number,
                static_cast<std::uint8_t>(~number)};
    frame.insert(frame.end(), data.begin(), data.end());
    if (crc) {
        // The CRC goes out high byte first: 0x1234 is sent as 12 34.
        const std::uint16_t sum = XmodemCrc16(data);
        frame.push_back(static_cast<std::uint8_t>(sum >> 8));
        frame.push_back(static_cast<std::uint8_t>(sum));
    } else {
        frame.push_back(XmodemChecksum(data));
    }
    return frame;
}

// data padded to size with fill.
inline Bytes Padded(Bytes data, std::size_t size, std::uint8_t fill = TransferByte::Sub)
{
    // Also cuts data that is longer than size.
    data.resize(size, fill);
    return data;
}

inline Bytes ReadAll(const std::string &path)
{
    // A file that cannot be opened reads as empty, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string &path, const Bytes &bytes)
{
    // Replaces any earlier content; leaving the function closes the stream, so the bytes are
    // written out before the caller goes on.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
