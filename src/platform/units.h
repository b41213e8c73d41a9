// Positions and sizes: twips in the control's container, and the one conversion to pixels.
#pragma once

namespace platform {

// A twip is 1/1440 inch; every position and size the window logic handles is one.
using Twips = float;

inline constexpr double kTwipsPerInch = 1440.0;
inline constexpr double kFallbackDpi = 96.0;

// The screen resolution to convert with; a resolution the display cannot tell (0 or less) is 96 dpi.
double usable_dpi(double reported_dpi);

// Pixel coordinate of an edge that lies `twips` from its container's edge.
int edge_to_pixels(Twips twips, double dpi);

// Pixel extent of a span from `start` to `start + length`. Rounding the two edges rather than the
// length keeps neighbouring controls from gaining or losing a pixel between them. GTK takes no
// negative size, so a span that ends before it starts is empty.
int span_to_pixels(Twips start, Twips length, double dpi);

// The inverse, for sizes the toolkit reports in pixels (the window's outer size).
Twips pixels_to_twips(int pixels, double dpi);

}  // namespace platform
