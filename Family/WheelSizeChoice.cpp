/*
 * Picks an offered size by its distance from the given one.
 */
#include "Family/WheelSizeChoice.h"

#include <cmath>
#include <initializer_list>

namespace Family {

double WheelSizeChoice::nearest(double size)
{
    double best = kSmall;
    for (double option : { kMedium, kLarge }) {
        // Strictly less, so 190, 20 away from both 170 and 210, gives 170.
        if (std::abs(option - size) < std::abs(best - size))
            best = option;
    }
    return best;
}

} // namespace Family
