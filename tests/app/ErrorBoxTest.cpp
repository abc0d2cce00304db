#include "ErrorBox.h"
#include "HandlerGuard.h"
#include "RecordingSink.h"

#include "AppError.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

class ErrorBoxText : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(ErrorBoxText, AddsAFullStopUnlessTheTextEndsAtOrBelowIt)
{
    EXPECT_EQ(errorBoxText(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ErrorBoxText,
    ::testing::Values(std::pair<std::string, std::string>{"Please choose command", "Please choose command."},
                      std::pair<std::string, std::string>{"Unable to open com port (win error code: 16)",
                                                          "Unable to open com port (win error code: 16)"},
                      std::pair<std::string, std::string>{"Already ends.", "Already ends."},
                      std::pair<std::string, std::string>{"ends in a dash-", "ends in a dash-"},
                      std::pair<std::string, std::string>{"ends in a slash/", "ends in a slash/."},
                      std::pair<std::string, std::string>{"ends in a digit 7", "ends in a digit 7."},
                      std::pair<std::string, std::string>{"", "."}));

TEST(HandlerGuard, AnErrorRaisedByAHandlerEndsInTheErrorBox)
{
    RecordingSink sink;
    bool after = false;
    runGuarded(sink, [] { throw AppError("Ini file:x.ini not found."); });
    runGuarded(sink, [&after] { after = true; });
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0], "Ini file:x.ini not found.");
    EXPECT_TRUE(after);
}

} // namespace
