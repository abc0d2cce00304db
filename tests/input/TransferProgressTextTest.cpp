// SPDX-License-Identifier: MIT
#include "input/TransferProgressText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds fixed counts and elapsed seconds to TransferPercent and TransferProgressText and compares
// the percentage and the whole line of text. No engine or clock takes part, so each row gives the
// same result on every run.
struct ProgressCase {
    TransferProgress progress;
    double seconds;
    int percent;
    std::string text;
};

class TransferProgressTextTest : public testing::TestWithParam<ProgressCase> {};

TEST_P(TransferProgressTextTest, SaysBytesAndBlocksOfTheTotalRetriesRateAndTimeLeft)
{
    const ProgressCase &c = GetParam();
    EXPECT_EQ(TransferPercent(c.progress), c.percent);
    EXPECT_EQ(TransferProgressText(c.progress, c.seconds), c.text);
}

// In the second row 2048 bytes in 2 seconds make 1.0 KiB/s, and the other 2048 need 2 seconds
// more. In the 10 MiB row 10239 KiB remain at 1 KiB/s, so 10239 seconds, or 2:50:39. Zero seconds
// give no rate, and a finished transfer shows no time left.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferProgressTextTest,
    testing::Values(
        ProgressCase{{0, 4096, 0, 4, 0, 0}, 0, 0, "0.0/4.0 KiB, 0/4 blocks, 0 retries"},
        ProgressCase{
            {2048, 4096, 2, 4, 1, 0}, 2, 50, "2.0/4.0 KiB, 2/4 blocks, 1 retry, 1.0 KiB/s, 0:02 left"},
        // Receiving before the size came: no total, no time left.
        ProgressCase{{1000, 0, 8, 0, 3, 0}, 1, 0, "1000 bytes, 8 blocks, 3 retries, 1000 B/s"},
        ProgressCase{{3u << 20, 4u << 20, 3072, 4096, 0, 0},
                     1,
                     75,
                     "3.0/4.0 MiB, 3072/4096 blocks, 0 retries, 3.0 MiB/s, 0:01 left"},
        ProgressCase{
            {1024, 10u << 20, 1, 0, 0, 0}, 1, 0, "0.0/10.0 MiB, 1 block, 0 retries, 1.0 KiB/s, 2:50:39 left"},
        ProgressCase{{4096, 4096, 4, 4, 0, 1}, 3, 100, "4.0/4.0 KiB, 4/4 blocks, 0 retries, 1.3 KiB/s"}));

} // namespace
