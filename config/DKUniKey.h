// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <string>

struct ifaddrs;

// Unique 16-character keys made from the network adapter's address, the clock
// and random numbers. Keys identify tree nodes in memory only.

inline constexpr const char *kNoAdapterAddress = "FFFFFFFFFFFF";

// The adapter address, read once per run at the first call: 12 upper-case hex digits.
std::string AdapterAddress();

// MakeUniqueKey(AdapterAddress()).
std::string NewUniqueKey();

// The hardware address of the first interface that is up, not loopback and has
// a 6-byte hardware address; "FFFFFFFFFFFF" when there is none.
std::string ReadAdapterAddress();
// The same choice over a given interface list (as getifaddrs returns it).
std::string AdapterAddressFromInterfaces(const ifaddrs *Interfaces);

// 16 characters from 0-9, A-Z, a-x; empty when Address has fewer than 12 characters.
std::string MakeUniqueKey(const std::string &Address);

// 0..9 for 0..9, 10..15 for A..F and a..f, 0 for any other character.
int HexDigitValue(char C);

// 0..9 give 0..9, 10..35 give A..Z, 36..61 give a..z; other values give '?'.
char KeyChar(int V);

// The parts of MakeUniqueKey that need no clock and no random numbers, so that
// its arithmetic can be checked.
// The local date and time as whole days since 30 December 1899 plus the fraction of the day.
double LocalDayCount();
// DayCount * 100000 * 100000 rounded to the nearest integer (ties to even),
// as exactly 16 upper-case hex digits.
std::string DayCountHex(double DayCount);
// MakeUniqueKey with its random picks (each 0..11: which of the first twelve
// digit values is copied to digits 13..16) and offsets (each 0..29) given.
std::string ComposeUniqueKey(const std::string &Address, double DayCount, const std::array<int, 4> &Picks,
                             const std::array<int, 16> &Offsets);
