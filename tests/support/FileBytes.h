// SPDX-License-Identifier: MIT
#pragma once
// A file's bytes, read or written whole, for tests that compare files byte for byte.
#include <fstream>
#include <iterator>
#include <random>
#include <string>

inline std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// size bytes of a pseudo-random run, the same for the same seed: a file to send.
inline std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}
