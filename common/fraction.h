// Fractions done, as every report of the system gives them.
#pragma once

// x within [0, 1]: below 0 (and NaN) gives 0, above 1 gives 1.
double clamp_fraction(double x);
