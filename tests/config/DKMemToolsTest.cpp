// SPDX-License-Identifier: MIT
#include "config/DKMemTools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(DKMemTools, BlocksAreZeroFilled)
{
    for (std::size_t size : {std::size_t{1}, std::size_t{16}, std::size_t{4096}, std::size_t{100000}}) {
        auto *block = static_cast<unsigned char *>(AllocBlock(size));
        ASSERT_NE(block, nullptr);
        for (std::size_t i = 0; i < size; ++i)
            ASSERT_EQ(block[i], 0) << "size " << size << " byte " << i;
        std::memset(block, 0xAB, size); // the whole block is ours to write
        FreeBlock(block);
    }
}

TEST(DKMemTools, AnEmptyBlockIsStillABlock)
{
    void *first = AllocBlock(0);
    void *second = AllocBlock(0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(first, second);
    FreeBlock(first);
    FreeBlock(second);
}

TEST(DKMemTools, ARecordWithUnsetFieldsIsReleasedFieldByField)
{
    // Records keep optional texts as null pointers and release every field
    // without asking which are set; the sanitizer build checks nothing is
    // freed twice and nothing is left over.
    struct Record {
        char *first;
        char *second;
    };
    auto *record = static_cast<Record *>(AllocBlock(sizeof(Record)));
    ASSERT_EQ(record->first, nullptr);
    record->second = static_cast<char *>(AllocBlock(4));
    FreeBlock(record->first);
    FreeBlock(record->second);
    FreeBlock(record);
    void *again = AllocBlock(sizeof(Record));
    EXPECT_NE(again, nullptr);
    FreeBlock(again);
}

TEST(DKMemTools, AnImpossibleSizeRaisesOutOfMemory)
{
    try {
        AllocBlock(SIZE_MAX);
        FAIL() << "no error";
    } catch (const EOutOfMemory &e) {
        EXPECT_STREQ(e.what(), "Out of memory");
    }
    EXPECT_THROW(AllocBlock(static_cast<std::size_t>(PTRDIFF_MAX) + 1), AppError);
}

} // namespace
