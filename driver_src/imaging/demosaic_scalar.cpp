// One pixel at a time: the scalar tier (exact means, fractions dropped), and the vector tiers'
// rounded-mean arithmetic for rows too narrow for their blocks. Both share the decisions
// (gradient comparison, flatness test, border copies) and the colour matrix.
#include <algorithm>
#include <cstdlib>

#include "driver_src/imaging/demosaic_rows.h"

namespace zeldcam {

namespace {

// Largest difference between diagonal greens that still counts as a flat area.
constexpr int kFlatGreenLimit = 6;

// Means of the scalar tier: every division drops the fraction.
struct ExactMeans {
    static int Pair(int a, int b) { return (a + b) / 2; }
    static int Diagonal(int nw, int ne, int sw, int se) { return (nw + ne + sw + se) / 4; }
    static int Cross(int above, int below, int left, int right) { return (above + below + left + right) / 4; }
    static int Smoothed(int centre, int nw, int ne, int sw, int se) {
        return (4 * centre + nw + ne + sw + se) / 8;
    }
};

// Means of the vector tiers: built from rounded pair means, the vertical pairs first.
struct RoundedMeans {
    static int Pair(int a, int b) { return (a + b + 1) / 2; }
    static int Diagonal(int nw, int ne, int sw, int se) { return Pair(Pair(nw, sw), Pair(ne, se)); }
    static int Cross(int above, int below, int left, int right) {
        return Pair(Pair(above, below), Pair(left, right));
    }
    static int Smoothed(int centre, int nw, int ne, int sw, int se) {
        return Pair(centre, Diagonal(nw, ne, sw, se));
    }
};

struct Rgb {
    int R, G, B;
};

// The row's own non-green colour and the other one, before they are named red and blue.
struct SiteColours {
    int Green, RowColour, OtherColour;
};

template <class Means>
SiteColours InterpolateNonGreenSite(const uint8_t* a, const uint8_t* c, const uint8_t* b, uint32_t x) {
    const int dh = std::abs(c[x - 1] - c[x + 1]);
    const int dv = std::abs(a[x] - b[x]);
    int green;
    if (dh < dv) {
        green = Means::Pair(c[x - 1], c[x + 1]);
    } else if (dv < dh) {
        green = Means::Pair(a[x], b[x]);
    } else {
        green = Means::Cross(a[x], b[x], c[x - 1], c[x + 1]);
    }
    return {green, c[x], Means::Diagonal(a[x - 1], a[x + 1], b[x - 1], b[x + 1])};
}

template <class Means, bool Smoothing>
SiteColours InterpolateGreenSite(const uint8_t* a, const uint8_t* c, const uint8_t* b, uint32_t x) {
    int green = c[x];
    if constexpr (Smoothing) {
        const int nw = a[x - 1], ne = a[x + 1], sw = b[x - 1], se = b[x + 1];
        if (std::abs(nw - ne) <= kFlatGreenLimit && std::abs(nw - sw) <= kFlatGreenLimit) {
            green = Means::Smoothed(c[x], nw, ne, sw, se);
        }
    }
    return {green, Means::Pair(c[x - 1], c[x + 1]), Means::Pair(a[x], b[x])};
}

uint8_t ClampToByte(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// Fixed point with 64 = 1.0; the division rounds toward zero and the result is clamped.
Rgb ApplyColorMatrix(const int16_t (&m)[9], const Rgb& in) {
    auto row = [&](int i) {
        const int32_t sum =
            int32_t{m[3 * i]} * in.R + int32_t{m[3 * i + 1]} * in.G + int32_t{m[3 * i + 2]} * in.B;
        return static_cast<int>(ClampToByte(sum / 64));
    };
    return {row(0), row(1), row(2)};
}

template <uint32_t BytesPerPixel> void StorePixel(uint8_t* out, const Rgb& px) {
    out[0] = static_cast<uint8_t>(px.B);
    out[1] = static_cast<uint8_t>(px.G);
    out[2] = static_cast<uint8_t>(px.R);
    if constexpr (BytesPerPixel == 4) {
        out[3] = 0;
    }
}

template <class Means, uint32_t Mode, uint32_t Arrangement>
void InterpolateRow(const DemosaicState& state, const DemosaicRowWindow& w) {
    using ModeT = DemosaicModeTraits<Mode>;
    using ArrT = ArrangementTraits<Arrangement>;
    constexpr uint32_t bpp = ModeT::kBytesPerPixel;
    const uint8_t* a = w.Above;
    const uint8_t* c = w.Current;
    const uint8_t* b = w.Below;

    // Columns 1 .. Width-2 are interpolated; column 0 repeats column 1 and the last column
    // repeats the one before it, so no pixel outside the row is ever read.
    const uint32_t last = w.Width - 2;
    for (uint32_t x = 1; x <= last; ++x) {
        const bool nonGreenSite = ((x & 1u) != 0) == ArrT::kNonGreenAtOddColumns;
        const SiteColours site = nonGreenSite ? InterpolateNonGreenSite<Means>(a, c, b, x)
                                              : InterpolateGreenSite<Means, ModeT::kSmoothing>(a, c, b, x);
        Rgb px = ArrT::kRowIsRed ? Rgb{site.RowColour, site.Green, site.OtherColour}
                                 : Rgb{site.OtherColour, site.Green, site.RowColour};
        if constexpr (ModeT::kMatrix) {
            px = ApplyColorMatrix(state.Matrix, px);
        }
        StorePixel<bpp>(w.Output + x * bpp, px);
    }
    std::copy_n(w.Output + bpp, bpp, w.Output);
    std::copy_n(w.Output + last * bpp, bpp, w.Output + (last + 1) * bpp);
}

template <class Means, uint32_t Mode>
void Row(const DemosaicState& state, const DemosaicRowWindow& window, uint32_t arrangement) {
    switch (arrangement) {
    case 0:
        InterpolateRow<Means, Mode, 0>(state, window);
        break;
    case 1:
        InterpolateRow<Means, Mode, 1>(state, window);
        break;
    case 2:
        InterpolateRow<Means, Mode, 2>(state, window);
        break;
    default:
        InterpolateRow<Means, Mode, 3>(state, window);
        break;
    }
}

} // namespace

const DemosaicRowTable kScalarDemosaicRows = {
    &Row<ExactMeans, 0>, &Row<ExactMeans, 1>, &Row<ExactMeans, 4>,  &Row<ExactMeans, 5>,
    &Row<ExactMeans, 8>, &Row<ExactMeans, 9>, &Row<ExactMeans, 12>, &Row<ExactMeans, 13>,
};

const DemosaicRowTable kRoundedMeanDemosaicRows = {
    &Row<RoundedMeans, 0>, &Row<RoundedMeans, 1>, &Row<RoundedMeans, 4>,  &Row<RoundedMeans, 5>,
    &Row<RoundedMeans, 8>, &Row<RoundedMeans, 9>, &Row<RoundedMeans, 12>, &Row<RoundedMeans, 13>,
};

} // namespace zeldcam
