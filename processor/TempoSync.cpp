#include "TarvicOrvantis.h"

double TarvicOrvantis::NoteDivisionToMs(int, double) const { return 0.0; }
double TarvicOrvantis::TempoMultiplierFactor() const { return 1.0; }
