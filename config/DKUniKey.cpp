// SPDX-License-Identifier: MIT
#include "config/DKUniKey.h"

#include "common/HexText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

namespace {

// Makes a 16-character key by adding three numbers at each position: an address digit, a digit of
// the clock and a random offset. NewUniqueKey hands the cached adapter address to MakeUniqueKey,
// which draws the random numbers and reads the clock; ComposeUniqueKey then does the arithmetic,
// with the same result for the same input.
constexpr int kAddressDigits = 12;
constexpr int kKeyLength = 16;
constexpr double kDaysFrom1899To1970 = 25569.0;

std::mt19937 &randomEngine()
{
    // Seeded at first use and shared by all later calls. Each draw changes it without a lock, so
    // keys are to be made by one thread at a time.
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

int randomBelow(int bound)
{
    // The distribution includes both ends, hence bound - 1: a bound of 12 gives 0 to 11.
    return std::uniform_int_distribution<int>(0, bound - 1)(randomEngine());
}

} // namespace

std::string AdapterAddress()
{
    static const std::string address = ReadAdapterAddress();
    return address;
}

std::string NewUniqueKey()
{
    return MakeUniqueKey(AdapterAddress());
}

std::string AdapterAddressFromInterfaces(const ifaddrs *Interfaces)
{
    for (const ifaddrs *entry = Interfaces; entry; entry = entry->ifa_next) {
        // An entry may have no address at all, so the null test comes first. Only AF_PACKET
        // entries can be read as sockaddr_ll below.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
        if (link->sll_halen != 6) // tunnels and the like have no hardware address
            continue;
        return bytesToHex(link->sll_addr, 6);
    }
    return kNoAdapterAddress;
}

std::string ReadAdapterAddress()
{
    ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return kNoAdapterAddress;
    std::string address = AdapterAddressFromInterfaces(interfaces);
    freeifaddrs(interfaces);
    return address;
}

int HexDigitValue(char C)
{
    // Turns the -1 for a non-digit into 0, so such a character adds nothing to the key's sum.
    return std::max(0, hexDigitValue(C));
}

char KeyChar(int V)
{
    if (V >= 0 && V <= 9)
        return static_cast<char>('0' + V);
    if (V >= 10 && V <= 35)
        return static_cast<char>('A' + V - 10);
    if (V >= 36 && V <= 61)
        return static_cast<char>('a' + V - 36);
    return '?';
}

double LocalDayCount()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm_gmtoff is the offset east of UTC in seconds; adding it makes the whole day change at
    // local midnight.
    const double localSeconds = static_cast<double>(now.tv_sec) + static_cast<double>(local.tm_gmtoff);
    return kDaysFrom1899To1970 + localSeconds / 86400.0 + static_cast<double>(now.tv_nsec) / 86400e9;
}

std::string DayCountHex(double DayCount)
{
    // One step is 8.64 microseconds. The negated comparison below also catches NaN, whose
    // conversion to an integer would be undefined.
    double scaled = std::nearbyint(DayCount * 100000.0 * 100000.0);
    // Only a clock far outside any real date could leave the 64-bit range.
    if (!(scaled >= -9.2e18))
        scaled = -9.2e18;
    if (scaled > 9.2e18)
        scaled = 9.2e18;
    // A negative count keeps its two's complement bits, so -1 prints as sixteen F and the width
    // stays 16.
    const auto value = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
    char text[kKeyLength + 1];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

std::string ComposeUniqueKey(const std::string &Address, double DayCount, const std::array<int, 4> &Picks,
                             const std::array<int, 16> &Offsets)
{
    if (Address.size() < static_cast<std::size_t>(kAddressDigits))
        return std::string();
    std::array<int, kKeyLength> digits{};
    for (int i = 0; i < kAddressDigits; ++i)
        digits[i] = HexDigitValue(Address[i]);
    // The address gives only twelve digits; the last four positions repeat picked ones. The
    // remainder keeps a pick of 12 or more inside the first twelve.
    for (int i = 0; i < 4; ++i)
        digits[kAddressDigits + i] = digits[static_cast<std::size_t>(Picks[i]) % kAddressDigits];
    const std::string time = DayCountHex(DayCount);
    std::string key(kKeyLength, '\0');
    // With offsets up to 29 the sum is at most 15 + 15 + 29 = 59, which KeyChar turns into 'x', so
    // '?' does not appear. Digit A, time digit 3 and offset 20 give 33, an 'X'.
    for (int i = 0; i < kKeyLength; ++i)
        key[i] = KeyChar(digits[i] + HexDigitValue(time[i]) + Offsets[i]);
    return key;
}

std::string MakeUniqueKey(const std::string &Address)
{
    if (Address.size() < static_cast<std::size_t>(kAddressDigits))
        return std::string();
    std::array<int, 4> picks{};
    for (int &pick : picks)
        pick = randomBelow(kAddressDigits);
    const double dayCount = LocalDayCount();
    std::array<int, kKeyLength> offsets{};
    for (int &offset : offsets)
        offset = randomBelow(30);
    return ComposeUniqueKey(Address, dayCount, picks, offsets);
}
