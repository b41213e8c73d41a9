#include "platform/units.h"

#include <gtest/gtest.h>

namespace {

using platform::edge_to_pixels;
using platform::pixels_to_twips;
using platform::span_to_pixels;

TEST(Twips, FifteenTwipsToAPixelAt96Dpi)
{
    EXPECT_EQ(edge_to_pixels(600, 96), 40);
    EXPECT_EQ(edge_to_pixels(15240, 96), 1016);
    EXPECT_EQ(edge_to_pixels(-3600, 96), -240);
    EXPECT_EQ(span_to_pixels(0, 12135, 96), 809);
}

TEST(Twips, FollowsTheScreenResolution)
{
    EXPECT_EQ(edge_to_pixels(600, 144), 60);
    EXPECT_EQ(edge_to_pixels(1440, 120), 120);
    EXPECT_FLOAT_EQ(pixels_to_twips(120, 120), 1440);
    // A display that cannot tell its resolution is taken as 96 dpi.
    EXPECT_EQ(edge_to_pixels(1440, 0), 96);
    EXPECT_EQ(edge_to_pixels(1440, -1), 96);
}

TEST(Twips, SpansRoundTheirEdgesSoNeighboursMeet)
{
    // Two neighbours of 22 twips each: rounding each length alone would give 1 + 1 pixels for a
    // 44-twip run that is 3 pixels long.
    const int first = span_to_pixels(0, 22, 96);
    const int second = span_to_pixels(22, 22, 96);
    EXPECT_EQ(first + second, edge_to_pixels(44, 96));
}

TEST(Twips, ANegativeSpanIsEmpty)
{
    EXPECT_EQ(span_to_pixels(0, -120, 96), 0);
    EXPECT_EQ(span_to_pixels(600, -1885, 96), 0);
}

TEST(Twips, OuterSizeRoundTrips)
{
    EXPECT_FLOAT_EQ(pixels_to_twips(1280, 96), 19200);
    EXPECT_EQ(edge_to_pixels(pixels_to_twips(1023, 96), 96), 1023);
}

}  // namespace
