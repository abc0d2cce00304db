// SPDX-License-Identifier: MIT
#pragma once

#include "common/AppError.h"

#include <array>
#include <cstdint>
#include <string>

// Routines on byte strings. A std::string here holds raw bytes, any
// value 0..255; positions are 1-based and a search result of 0 means "not found".

// The failure of an internal assertion: the message, the source it names and the line.
class EAssertionFailed : public AppError {
public:
    EAssertionFailed(const std::string &message, const std::string &sourceName, int line);
    const std::string &message() const { return message_; }
    const std::string &sourceName() const { return sourceName_; }
    int line() const { return line_; }

private:
    std::string message_;
    std::string sourceName_;
    int line_;
};

inline constexpr const char *kBufferLenIsZero = "BufferLen is 0";
inline constexpr const char *kAssertionFailure = "Assertion failure";
inline constexpr const char *kStrToolsSourceName = "A.Tools/dkStrTools";
inline constexpr int kSearchForwardAssertLine = 370;

// Entry b: how far the pattern may move right when the text byte under its last
// position is b.
using SkipTable = std::array<std::int32_t, 256>;

// The upper-case form of a byte (Latin-1); the table behind it is built once,
// before its first use, and only read afterwards.
std::uint8_t FoldByte(std::uint8_t b);

// Fills the skip table for Pattern; Exact = 1 compares bytes as they are, any
// other value through the fold table. Raises "BufferLen is 0" for an empty pattern.
void BuildSkipTable(const std::string &Pattern, std::uint8_t Exact, SkipTable &Table);

int SearchText(const std::string &Pattern, const std::string &Text, int Start, bool Forward,
               std::uint8_t Exact);
int SearchForward(const std::string &Text, const std::string &Pattern, int Start, std::uint8_t Exact);
int SearchBackward(const std::string &Text, const std::string &Pattern, int Start, std::uint8_t Exact);

int PosNth(const std::string &Pattern, const std::string &Text, int N);
std::string TextBeforeNth(const std::string &Pattern, const std::string &Text, int N);
std::string TextAfterNth(const std::string &Pattern, const std::string &Text, int N);

// Mode 0 both ends, 1 leading only, 2 trailing only, -1 nothing, any other as 0.
// The only blank is the space byte.
std::string TrimBlanks(const std::string &Text, int Mode);

std::string CutMid(const std::string &Text, int Start, int Count);
std::string CutLeft(const std::string &Text, int N);
std::string CutRight(const std::string &Text, int N);
std::string Replicate(const std::string &Text, int N);
std::string ByteToHex(std::uint8_t B);
