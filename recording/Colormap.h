#pragma once

#include <QRgb>
#include <QString>

#include <array>
#include <optional>

// The colour scales a spectrogram is drawn in: viridis (dark blue to yellow, even in lightness, the
// one that survives grey printing and colour blindness) and turbo (dark blue over green to dark
// red, more contrast between neighbouring levels). Both are the published scales' polynomial
// fits, sampled once into 256 steps.
class Colormap {
public:
    enum class Scale { Viridis, Turbo };

    explicit Colormap(Scale scale);

    // "viridis" or "turbo"; none for any other name.
    static std::optional<Colormap> fromName(const QString& name);

    Scale scale() const { return scale_; }
    // The colour at t from 0 (lowest) to 1 (highest); t outside is held at the ends.
    QRgb colour(double t) const;

private:
    Scale scale_;
    std::array<QRgb, 256> steps_{};
};
