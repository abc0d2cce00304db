// SPDX-License-Identifier: MIT
#include "config/DKUniKey.h"

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace {

// Checks how a 16-character key is built from a 12-digit adapter address, the local clock and
// random offsets. A key character is the sum of an address digit, a clock digit and an offset,
// mapped by KeyChar. The largest sum is 15 + 15 + 29 = 59, which is 'x', so the alphabet accepted
// here ends there. ComposeUniqueKey is tested with fixed picks and offsets, MakeUniqueKey by the
// bounds its random parts must keep. The adapter search runs on hand-made interface lists as well
// as on the machine's own.
bool isKeyCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'x');
}

bool isAddress(const std::string &address)
{
    if (address.size() != 12)
        return false;
    for (char c : address)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

TEST(DKUniKey, HexDigitValueCases)
{
    // Anything but a hex digit yields 0, so a 0 result does not tell '0' from a bad character; '/'
    // and ':' are the neighbours of the digit range.
    const std::vector<std::pair<char, int>> cases = {
        {'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15},   {'G', 0},
        {'g', 0}, {' ', 0}, {'/', 0},  {':', 0},  {'\0', 0}, {'\xFF', 0},
    };
    for (const auto &[c, value] : cases)
        EXPECT_EQ(HexDigitValue(c), value) << "character " << int(static_cast<unsigned char>(c));
}

TEST(DKUniKey, KeyCharCases)
{
    const std::vector<std::pair<int, char>> cases = {
        {0, '0'}, {9, '9'}, {10, 'A'}, {35, 'Z'}, {36, 'a'}, {59, 'x'}, {61, 'z'},
    };
    for (const auto &[value, c] : cases)
        EXPECT_EQ(KeyChar(value), c) << "value " << value;
}

TEST(DKUniKey, DayCountHexIsTheScaledDayCountIn16HexDigits)
{
    EXPECT_EQ(DayCountHex(0.0), "0000000000000000");
    EXPECT_EQ(DayCountHex(1.0), "00000002540BE400");     // 10^10
    EXPECT_EQ(DayCountHex(45000.5), "00019946F42C1200"); // noon, 15 March 2023
    EXPECT_EQ(DayCountHex(46000.25), "0001A25EAD9BB900");
    // The scale is 10^10 per day, so the last hex digit steps once per 10^-10 day, about 8.6
    // microseconds.
    EXPECT_EQ(DayCountHex(1e-10), "0000000000000001");
    EXPECT_EQ(DayCountHex(0.4e-10), "0000000000000000"); // rounded, not cut
    EXPECT_EQ(DayCountHex(0.6e-10), "0000000000000001");
}

// The third argument holds four indexes into the twelve digits, which fill key characters 12 to
// 15, counted from 0. In the first key, character 11 is digit B plus clock digit B, 11 + 11 = 22,
// which is 'M'.
TEST(DKUniKey, ComposeAddsAddressClockAndOffsetDigits)
{
    // digits 0..11 of the address, then copies of digits 0, 11, 5 and 10,
    // plus the clock digits 00000002540BE400, no offsets
    EXPECT_EQ(ComposeUniqueKey("0123456789AB", 1.0, {0, 11, 5, 10}, {}), "01234569DDAMEF5A");
    // 15 + 29 = 44 ('i') plus the clock digits 0001A25EAD9BB900; lower-case address digits count
    std::array<int, 16> most;
    most.fill(29);
    EXPECT_EQ(ComposeUniqueKey("ffffffffffff", 46000.25, {0, 0, 0, 0}, most), "iiijsknwsvrttrii");
    // each offset lands on its own character
    std::array<int, 16> rising{};
    for (int i = 0; i < 16; ++i)
        rising[i] = i;
    EXPECT_EQ(ComposeUniqueKey("000000000000", 0.0, {0, 0, 0, 0}, rising), "0123456789ABCDEF");
    // only the first twelve characters of a longer address count
    EXPECT_EQ(ComposeUniqueKey("0123456789ABCDEF", 1.0, {0, 11, 5, 10}, {}), "01234569DDAMEF5A");
}

TEST(DKUniKey, AnAddressShorterThan12CharactersGivesNoKey)
{
    EXPECT_EQ(MakeUniqueKey(""), "");
    EXPECT_EQ(MakeUniqueKey("FFFFFFFFFFF"), "");
    EXPECT_EQ(ComposeUniqueKey("01234", 1.0, {0, 0, 0, 0}, {}), "");
}

TEST(DKUniKey, KeysHave16CharactersFromTheKeyAlphabet)
{
    for (const std::string &address :
         {std::string(kNoAdapterAddress), std::string("000000000000"), AdapterAddress()}) {
        for (int i = 0; i < 200; ++i) {
            const std::string key = MakeUniqueKey(address);
            ASSERT_EQ(key.size(), 16u) << address;
            for (char c : key)
                ASSERT_TRUE(isKeyCharacter(c)) << key;
        }
    }
}

TEST(DKUniKey, KeysFollowTheClockAndStayWithinTheRandomOffsets)
{
    // Digits 1..8 of the clock part change about twice a day: when they are
    // the same before and after, every key character 1..8 is 15 + clock digit + 0..29.
    const std::string before = DayCountHex(LocalDayCount());
    // The clock is read on both sides of the key, so equal high digits before and after prove
    // which ones the key used.
    const std::string key = MakeUniqueKey("FFFFFFFFFFFF");
    const std::string after = DayCountHex(LocalDayCount());
    if (before.substr(0, 8) != after.substr(0, 8))
        GTEST_SKIP() << "the clock's high digits turned over during the test";
    for (int i = 0; i < 8; ++i) {
        const int c = static_cast<unsigned char>(key[i]);
        // Undoes KeyChar: 'i' is 105 - 97 + 36 = 44. With address digit 15 and clock digit 0, the
        // next line gets offset 29.
        const int value = c <= '9' ? c - '0' : c <= 'Z' ? c - 'A' + 10 : c - 'a' + 36;
        const int offset = value - 15 - HexDigitValue(before[i]);
        EXPECT_GE(offset, 0) << key << " at " << i;
        EXPECT_LE(offset, 29) << key << " at " << i;
    }
}

TEST(DKUniKey, AThousandKeysInQuickSuccessionAreAllDifferent)
{
    std::set<std::string> keys;
    for (int i = 0; i < 1000; ++i)
        keys.insert(NewUniqueKey());
    EXPECT_EQ(keys.size(), 1000u);
}

TEST(DKUniKey, LocalDayCountIsTodaySince30December1899)
{
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // 25569 is the day number of 1 January 1970 counted from 30 December 1899. tm_gmtoff is the
    // local offset east of UTC in seconds.
    const double expected = 25569.0 + static_cast<double>(now + local.tm_gmtoff) / 86400.0;
    // The two seconds of tolerance cover the time between the two clock reads.
    EXPECT_NEAR(LocalDayCount(), expected, 2.0 / 86400.0);
}

TEST(DKUniKey, AdapterAddressIsReadOnceAnd12HexDigits)
{
    const std::string address = AdapterAddress();
    EXPECT_TRUE(isAddress(address)) << address;
    EXPECT_EQ(AdapterAddress(), address);
    EXPECT_TRUE(isAddress(ReadAdapterAddress()));
}

// A hand-made interface list as getifaddrs gives it; entries are value-initialised.
class InterfaceList {
public:
    // Builds the AF_PACKET entry that carries a hardware address. sll_addr holds eight bytes, so a
    // longer address must not be passed. The name is stored as a pointer and has to outlive the
    // list, as string literals do.
    void add(const char *name, unsigned flags, const std::vector<unsigned char> &hardwareAddress)
    {
        auto &link = links_.emplace_back();
        link.sll_family = AF_PACKET;
        link.sll_halen = static_cast<unsigned char>(hardwareAddress.size());
        for (std::size_t i = 0; i < hardwareAddress.size(); ++i)
            link.sll_addr[i] = hardwareAddress[i];
        auto &entry = entries_.emplace_back();
        entry.ifa_name = const_cast<char *>(name);
        entry.ifa_flags = flags;
        entry.ifa_addr = reinterpret_cast<sockaddr *>(&link);
    }
    void addInet(const char *name, unsigned flags)
    {
        auto &address = inet_.emplace_back();
        address.sin_family = AF_INET;
        auto &entry = entries_.emplace_back();
        entry.ifa_name = const_cast<char *>(name);
        entry.ifa_flags = flags;
        entry.ifa_addr = reinterpret_cast<sockaddr *>(&address);
    }
    // Leaves ifa_addr null, which getifaddrs may also return, so a reader must test it before
    // looking at the family.
    void addWithoutAddress(const char *name, unsigned flags)
    {
        auto &entry = entries_.emplace_back();
        entry.ifa_name = const_cast<char *>(name);
        entry.ifa_flags = flags;
    }
    const ifaddrs *head()
    {
        // Links are set here, after the last add. Writing i + 1 < size keeps an empty list from
        // wrapping size - 1 round.
        for (std::size_t i = 0; i + 1 < entries_.size(); ++i)
            entries_[i].ifa_next = &entries_[i + 1];
        return entries_.empty() ? nullptr : &entries_.front();
    }

private:
    // deques: entries point at each other and at their addresses, which must not move
    std::deque<sockaddr_ll> links_;
    std::deque<sockaddr_in> inet_;
    std::deque<ifaddrs> entries_;
};

TEST(DKUniKey, AdapterAddressIsTheFirstUpInterfaceThatIsNotLoopback)
{
    // Each entry ahead of the second eth0 is there for one reason to be passed over: loopback, not
    // up, wrong family, no address, zero length. eth1 would qualify too, and shows that the first
    // match wins.
    InterfaceList list;
    list.add("lo", IFF_UP | IFF_LOOPBACK, {0, 0, 0, 0, 0, 0});
    list.add("ifb0", 0, {0x4e, 0x07, 0xab, 0xf7, 0xb5, 0x9a});
    list.addInet("eth0", IFF_UP);
    list.addWithoutAddress("ppp0", IFF_UP);
    list.add("tun0", IFF_UP, {});
    list.add("eth0", IFF_UP, {0x02, 0xfc, 0x00, 0x00, 0x0a, 0x01});
    list.add("eth1", IFF_UP, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    EXPECT_EQ(AdapterAddressFromInterfaces(list.head()), "02FC00000A01");
}

TEST(DKUniKey, WithoutAnAdapterTheAddressIsAllF)
{
    EXPECT_EQ(AdapterAddressFromInterfaces(nullptr), "FFFFFFFFFFFF");
    InterfaceList onlyLoopbackAndDown;
    onlyLoopbackAndDown.add("lo", IFF_UP | IFF_LOOPBACK, {0, 0, 0, 0, 0, 0});
    onlyLoopbackAndDown.add("eth0", 0, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(AdapterAddressFromInterfaces(onlyLoopbackAndDown.head()), "FFFFFFFFFFFF");
}

} // namespace
