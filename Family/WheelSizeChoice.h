#pragma once

namespace Family {

// The wheel sizes the settings windows offer: small, medium and large, in points. A stored size
// another program wrote need not be one of them; a window marks the nearest, the smaller one when
// two are as near.
struct WheelSizeChoice {
    static constexpr double kSmall = 170;
    static constexpr double kMedium = 210;
    static constexpr double kLarge = 270;

    static double nearest(double size);
};

} // namespace Family
