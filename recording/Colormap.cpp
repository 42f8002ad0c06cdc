/*
 * Samples one of two polynomial fits into a 256-entry table when a Colormap is built, so that a
 * later lookup is only a clamp and an index. The name lookup builds a map for the two known names.
 */
#include "recording/Colormap.h"

#include <QtGlobal>

#include <cmath>

namespace {

// Coefficients of t^0 .. t^6 for red, green and blue.
using Polynomial = std::array<std::array<double, 7>, 3>;

constexpr Polynomial ViridisFit = {{
    {0.2777273272234177, 0.1050930431085774, -0.3308618287255563, -4.634230498983486, 6.228269936347081,
     4.776384997670288, -5.435455855934631},
    {0.005407344544966578, 1.404613529898575, 0.214847559468213, -5.799100973351585, 14.17993336680509,
     -13.74514537774601, 4.645852612178535},
    {0.3340998053353061, 1.384590162594685, 0.09509516302823659, -19.33244095627987, 56.69055260068105,
     -65.35303263337234, 26.3124352495832},
}};

// This fit ends at t^5; the zero for t^6 lets both fits share one type and one loop.
constexpr Polynomial TurboFit = {{
    {0.13572138, 4.61539260, -42.66032258, 132.13108234, -152.94239396, 59.28637943, 0},
    {0.09140261, 2.19418839, 4.84296658, -14.18503333, 4.27729857, 2.82956604, 0},
    {0.10667330, 12.64194608, -60.58204836, 110.36276771, -89.90310912, 27.34824973, 0},
}};

// Horner's scheme from the highest power down. Turbo's red at t = 0 is 0.1357 * 255 = 34.6, so 35.
int channel(const std::array<double, 7>& c, double t)
{
    double value = 0;
    for (int i = 6; i >= 0; --i)
        value = value * t + c[size_t(i)];
    // A polynomial has no bounds of its own, and qRgb would wrap a value outside 0 to 255.
    return qBound(0, int(std::lround(value * 255.0)), 255);
}

} // namespace

Colormap::Colormap(Scale scale) : scale_(scale)
{
    const Polynomial& fit = scale == Scale::Viridis ? ViridisFit : TurboFit;
    for (size_t i = 0; i < steps_.size(); ++i) {
        const double t = double(i) / double(steps_.size() - 1);
        steps_[i] = qRgb(channel(fit[0], t), channel(fit[1], t), channel(fit[2], t));
    }
}

std::optional<Colormap> Colormap::fromName(const QString& name)
{
    if (name == QLatin1String("viridis"))
        return Colormap(Scale::Viridis);
    if (name == QLatin1String("turbo"))
        return Colormap(Scale::Turbo);
    return std::nullopt;
}

QRgb Colormap::colour(double t) const
{
    if (!(t > 0))   // also NaN
        return steps_.front();
    if (t >= 1)
        return steps_.back();
    // Adding 0.5 rounds to the nearest step: t = 0.5 gives 128.0, step 128.
    return steps_[size_t(t * double(steps_.size() - 1) + 0.5)];
}
