// Set-up of the fixed-point YCC coefficients.
#include "image/ycc/ycc_coefficients.h"

#include <cmath>

namespace {

// Coefficients beyond this could overflow the 32-bit sums of the formulas.
constexpr double kMaxCoefficient = 1.0e6;

bool Representable(double v) {
    return std::isfinite(v) && std::fabs(v) < kMaxCoefficient;
}

}  // namespace

bool ComputeYccCoefficients(double kr, double kg, double kb, YccCoefficients* out) {
    if (!(kg > 0.0) || !std::isfinite(kr) || !std::isfinite(kb)) {
        return false;
    }
    const double c0 = (2 - 2 * kr) * 2000;
    const double c2 = -2 * kr * (1 - kr) / kg * 2000;
    const double c3 = -2 * kb * (1 - kb) / kg * 2000;
    const double c5 = (2 - 2 * kb) * 2000;
    if (!Representable(c0) || !Representable(c2) || !Representable(c3) || !Representable(c5)) {
        return false;
    }
    out->c0 = static_cast<INT>(c0);
    out->c2 = static_cast<INT>(c2);
    out->c3 = static_cast<INT>(c3);
    out->c5 = static_cast<INT>(c5);
    return true;
}
