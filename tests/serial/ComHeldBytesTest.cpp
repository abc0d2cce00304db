// SPDX-License-Identifier: MIT
#include "serial/ComHeldBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the held bytes into a vector of their own, so a test can compare them by value and the
// copy does not change with later calls on the buffer.
Bytes HeldOf(const ComHeldBytes &held)
{
    return {held.Held().begin(), held.Held().end()};
}

// Fills the free room from `from`, as a take from the reader would.
void Fill(ComHeldBytes &held, const Bytes &from)
{
    const std::span<std::uint8_t> room = held.Room();
    // Clipped to the free room: offering four bytes when three are free stores the first three and
    // drops the fourth.
    const std::size_t count = std::min(room.size(), from.size());
    std::copy_n(from.begin(), count, room.begin());
    // Writing into the room does not make the bytes held; Added does, so it has to follow the copy
    // with the same count.
    held.Added(count);
}

class ComHeldBytesTest : public testing::Test {
protected:
    void SetUp() override { held.Reserve(4); }
    ComHeldBytes held;
};

TEST_F(ComHeldBytesTest, WhatIsTakenFromTheFrontLeavesTheRestInPlaceInOrder)
{
    Fill(held, {1, 2, 3});
    // Points at the third byte before the take, so the later comparison shows that Take moved
    // nothing.
    const std::uint8_t *rest = held.Held().data() + 2;
    std::uint8_t into[2] = {};
    EXPECT_EQ(held.Take(2, into), 2u);
    EXPECT_EQ(Bytes(into, into + 2), (Bytes{1, 2}));
    EXPECT_EQ(held.Held().data(), rest) << "a span of the rest stays valid";
    EXPECT_EQ(HeldOf(held), (Bytes{3}));
    EXPECT_EQ(held.Take(5), 1u) << "no more than is held";
    EXPECT_EQ(held.Count(), 0u);
}

TEST_F(ComHeldBytesTest, RoomGetsAllTheFreeSpaceAfterThePartTaken)
{
    Fill(held, {1, 2, 3, 4});
    EXPECT_TRUE(held.Full());
    EXPECT_TRUE(held.Room().empty());
    held.Take(3);
    EXPECT_EQ(held.Room().size(), 3u) << "the byte left moves to the front";
    Fill(held, {5, 6, 7, 8});
    EXPECT_EQ(HeldOf(held), (Bytes{4, 5, 6, 7}));
    held.Clear();
    EXPECT_EQ(held.Room().size(), 4u);
    EXPECT_TRUE(held.Held().empty());
}

} // namespace
