/*
 * Bounds a fraction; the negated first test catches NaN, which fails x >= 0.
 */
#include "common/fraction.h"

double clamp_fraction(double x) {
    if (!(x >= 0)) return 0;  // NaN too
    if (x > 1) return 1;
    return x;
}
