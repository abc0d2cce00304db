// SPDX-License-Identifier: MIT
#include "views/ViewPages.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace {

// What a data field needs of its font, measured rather than asked of fontconfig.
void expectOneCellForEveryGlyph(const QFont &font)
{
    const QFontMetricsF metrics(font);
    // The digit's advance is the cell width the other glyphs are held to.
    const qreal width = metrics.horizontalAdvance(QLatin1Char('0'));
    // A font without usable glyphs could measure zero everywhere and pass the other checks.
    EXPECT_GT(width, 0);
    EXPECT_LE(width, 8.01);
    EXPECT_LE(metrics.height(), 16);
    // 'i' and 'W' differ most in a proportional font, so they reveal one soonest.
    for (char sample : {'i', 'W', 'M', '.', 'F'})
        EXPECT_NEAR(metrics.horizontalAdvance(QLatin1Char(sample)), width, 0.01)
            << sample << " in " << QFontInfo(font).family().toStdString();
}

TEST(DataFont, EveryGlyphTakesOneCellOfTheDesignedSize)
{
    expectOneCellForEveryGlyph(FixedsysFont());
}

TEST(DataFont, AProportionalFirstChoiceGivesWayToAMonospacedFamily)
{
    QFont proportional(QStringLiteral("DejaVu Sans"));
    proportional.setPixelSize(16);
    const QFontMetricsF metrics(proportional);
    // If the system replaces this family with a monospaced one, the test would prove nothing, so
    // it stops here.
    ASSERT_NE(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
    expectOneCellForEveryGlyph(FixedsysFontFrom(proportional));
}

TEST(DataFont, AMonospacedFirstChoiceIsKept)
{
    const QFont font = FixedsysFontFrom(QFont(QStringLiteral("DejaVu Sans Mono")));
    // QFontInfo names the font really used, not the one asked for, so the family has to be
    // installed.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans Mono"));
}

} // namespace
