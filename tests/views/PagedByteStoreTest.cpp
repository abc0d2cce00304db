// SPDX-License-Identifier: MIT
#include "views/PagedByteStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Checks a byte store kept in pages against plain vectors that receive the same appends, inserts,
// erases and overwrites. The tests make known bytes with pattern, apply each change to both sides
// and read the whole store back through this helper. Page counts are checked as well, so that
// emptied stores are seen to give up their pages.
std::vector<std::uint8_t> contents(const PagedByteStore &store)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(store.size()));
    store.Read(0, store.size(), bytes.data());
    return bytes;
}

// Each byte is seed + i * 7 modulo 256. As 7 and 256 share no factor, the sequence repeats only
// after 256 bytes, so bytes shifted by a small distance don't match by accident.
std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t seed)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

constexpr std::int64_t Page = PagedByteStore::PageBytes;

} // namespace

TEST(PagedByteStore, AppendsAcrossPagesInOrder)
{
    PagedByteStore store;
    std::vector<std::uint8_t> expected;
    // The sizes are uneven on purpose: after the single byte, the page-sized block starts off a
    // page boundary and has to be split.
    for (std::size_t block :
         {std::size_t(1), std::size_t(4095), std::size_t(Page), std::size_t(Page / 2 + 3)}) {
        auto bytes = pattern(block, static_cast<std::uint8_t>(block));
        store.Append(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(store.size(), static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(contents(store), expected);
    // Offset Page is the first byte of the second page.
    EXPECT_EQ(store.at(Page), expected[static_cast<std::size_t>(Page)]);
    std::uint8_t across[6];
    // Reads the last three bytes of the first page and the first three of the second in one call.
    store.Read(Page - 3, 6, across);
    EXPECT_TRUE(std::equal(across, across + 6, expected.begin() + Page - 3));
}

// Edits anywhere, large and small, across page boundaries, compared with a plain vector.
TEST(PagedByteStore, EditsMatchAPlainVector)
{
    PagedByteStore store;
    std::vector<std::uint8_t> expected;
    // The fixed seed repeats the same edits on every run, so a failing step can be reproduced.
    std::mt19937 random(12345);
    auto start = pattern(static_cast<std::size_t>(Page * 2 + 100), 1);
    store.Append(start.data(), static_cast<std::int64_t>(start.size()));
    expected = start;
    for (int step = 0; step < 400; ++step) {
        const auto size = static_cast<std::int64_t>(expected.size());
        // Both ends are included, so position may equal size: an insert there appends, and an
        // erase or overwrite there has a length of zero.
        std::uniform_int_distribution<std::int64_t> anywhere(0, size);
        const std::int64_t position = anywhere(random);
        // Every 25th step, the first included, handles more than a page at once, so it must cross
        // a page boundary unless it is clipped below.
        const std::int64_t count = step % 25 == 0 ? Page + 17 : static_cast<std::int64_t>(random() % 300 + 1);
        switch (random() % 3) {
        case 0: {
            auto bytes = pattern(static_cast<std::size_t>(count), static_cast<std::uint8_t>(step));
            store.insert(position, bytes.data(), count);
            expected.insert(expected.begin() + position, bytes.begin(), bytes.end());
            break;
        }
        case 1: {
            // Clipped to the bytes left: the vector's erase may not run past its end.
            const std::int64_t n = std::min(count, size - position);
            store.erase(position, n);
            expected.erase(expected.begin() + position, expected.begin() + position + n);
            break;
        }
        default: {
            const std::int64_t n = std::min(count, size - position);
            auto bytes = pattern(static_cast<std::size_t>(n), static_cast<std::uint8_t>(step + 100));
            // An overwrite keeps the size, which the check after the switch confirms.
            store.Overwrite(position, bytes.data(), n);
            std::copy(bytes.begin(), bytes.end(), expected.begin() + position);
            break;
        }
        }
        // Stops at the first step where the sizes differ, as later positions are drawn from the
        // vector's size and might not exist in the store.
        ASSERT_EQ(store.size(), static_cast<std::int64_t>(expected.size())) << "step " << step;
    }
    EXPECT_EQ(contents(store), expected);
    for (std::int64_t position :
         {std::int64_t(0), std::int64_t(expected.size() / 2), std::int64_t(expected.size() - 1)})
        EXPECT_EQ(store.at(position), expected[static_cast<std::size_t>(position)]);
}

TEST(PagedByteStore, ClearHandsBackEveryPage)
{
    PagedByteStore store;
    auto bytes = pattern(static_cast<std::size_t>(Page * 3), 9);
    store.Append(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // Exactly three full pages, with no spare one for data still to come.
    EXPECT_EQ(store.PageCount(), 3u);
    store.clear();
    EXPECT_EQ(store.size(), 0);
    EXPECT_EQ(store.PageCount(), 0u);
    // A cleared store can be filled again, and none of its former bytes show.
    store.Append(bytes.data(), 2);
    EXPECT_EQ(contents(store), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 2));
}

TEST(PagedByteStore, ErasingEverythingLeavesNoPages)
{
    PagedByteStore store;
    auto bytes = pattern(static_cast<std::size_t>(Page + 10), 3);
    store.Append(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // The range covers a full page and one with only 10 bytes; neither may stay behind empty.
    store.erase(0, store.size());
    EXPECT_EQ(store.size(), 0);
    EXPECT_EQ(store.PageCount(), 0u);
}

// Large stores filled in turn take their pages from the same blocks; clearing
// or editing one leaves the other's bytes as they were.
TEST(PagedByteStore, LargeStoresFilledInTurnKeepTheirOwnBytes)
{
    PagedByteStore first, second;
    std::vector<std::uint8_t> expectedFirst, expectedSecond;
    for (int block = 0; block < 40; ++block) {
        // The size grows by one byte each round, so the ends of the blocks fall at changing places
        // within the pages.
        auto a = pattern(static_cast<std::size_t>(Page / 2 + block), static_cast<std::uint8_t>(block));
        auto b = pattern(static_cast<std::size_t>(Page / 3), static_cast<std::uint8_t>(block + 50));
        first.Append(a.data(), static_cast<std::int64_t>(a.size()));
        second.Append(b.data(), static_cast<std::int64_t>(b.size()));
        expectedFirst.insert(expectedFirst.end(), a.begin(), a.end());
        expectedSecond.insert(expectedSecond.end(), b.begin(), b.end());
    }
    // The first store gets 40 half pages plus 780 bytes, a little over 20 pages; the second gets
    // 40 thirds, about 13.
    ASSERT_GT(first.PageCount(), 16u);
    ASSERT_GT(second.PageCount(), 8u);
    // The cut starts 5 bytes into one page's worth of data and ends 5 bytes into another, three
    // pages on, so the bytes on both sides must be joined correctly.
    first.erase(Page * 9 + 5, Page * 3);
    expectedFirst.erase(expectedFirst.begin() + Page * 9 + 5, expectedFirst.begin() + Page * 12 + 5);
    EXPECT_EQ(contents(first), expectedFirst);
    EXPECT_EQ(contents(second), expectedSecond);
    first.clear();
    EXPECT_EQ(contents(second), expectedSecond);
    // Growing the second store after the first gave up its pages must leave the second's earlier
    // bytes intact.
    auto more = pattern(static_cast<std::size_t>(Page * 3), 77);
    second.Append(more.data(), static_cast<std::int64_t>(more.size()));
    expectedSecond.insert(expectedSecond.end(), more.begin(), more.end());
    EXPECT_EQ(contents(second), expectedSecond);
}
