/*
 * Converts between twips and pixels at a given resolution, using 96 dpi when the display reports
 * none.
 */
#include "platform/units.h"

#include <algorithm>
#include <cmath>

namespace platform {

double usable_dpi(double reported_dpi)
{
    return reported_dpi > 0 ? reported_dpi : kFallbackDpi;
}

int edge_to_pixels(Twips twips, double dpi)
{
    return static_cast<int>(std::lround(static_cast<double>(twips) * usable_dpi(dpi) / kTwipsPerInch));
}

int span_to_pixels(Twips start, Twips length, double dpi)
{
    // At 96 dpi, start 10 and length 10 give edges lround(0.67)=1 and lround(1.33)=1, so the span
    // is 0 pixels.
    return std::max(0, edge_to_pixels(start + length, dpi) - edge_to_pixels(start, dpi));
}

Twips pixels_to_twips(int pixels, double dpi)
{
    return static_cast<Twips>(pixels * kTwipsPerInch / usable_dpi(dpi));
}

}  // namespace platform
