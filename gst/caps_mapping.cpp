#include "gst/caps_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace zeldcam::gst {
namespace {

struct FormatName {
    const char* fourcc;
    const char* media;
    const char* format;
};

constexpr FormatName kFormats[] = {
    {"Y800", "video/x-raw", "GRAY8"}, {"Y16 ", "video/x-raw", "GRAY16_BE"},
    {"UYVY", "video/x-raw", "UYVY"},  {"RGB3", "video/x-raw", "BGR"},
    {"RGB4", "video/x-raw", "BGRx"},  {"BY8 ", "video/x-bayer", kBayerFormat},
};

const FormatName* NameOf(uint32_t fourcc) {
    for (const FormatName& name : kFormats) {
        if (FourccCode(name.fourcc) == fourcc) {
            return &name;
        }
    }
    return nullptr;
}

// A list of the rates in `intervals`, as caps hold them.
GValue RateList(const std::vector<int64_t>& intervals) {
    GValue list = G_VALUE_INIT;
    g_value_init(&list, GST_TYPE_LIST);
    for (int64_t interval : intervals) {
        GValue rate = G_VALUE_INIT;
        g_value_init(&rate, GST_TYPE_FRACTION);
        int num = 0, den = 1;
        IntervalToFraction(interval, &num, &den);
        gst_value_set_fraction(&rate, num, den);
        gst_value_list_append_and_take_value(&list, &rate);
    }
    return list;
}

// The rates from the slowest to the fastest of intervals `longest` and `shortest`, as caps hold them.
GValue RateSpan(int64_t shortest, int64_t longest) {
    int slowNum = 0, slowDen = 1, fastNum = 0, fastDen = 1;
    IntervalToFraction(longest, &slowNum, &slowDen);
    IntervalToFraction(shortest, &fastNum, &fastDen);
    GValue span = G_VALUE_INIT;
    g_value_init(&span, GST_TYPE_FRACTION_RANGE);
    gst_value_set_fraction_range_full(&span, slowNum, slowDen, fastNum, fastDen);
    return span;
}

void SetFrameRates(GstStructure* structure, const Format& range) {
    int num = 0, den = 1;
    if (range.Scalable()) {
        // The rates a scalable range runs at depend on the size: from the slowest to the fastest
        // the smallest size reaches.
        GValue span =
            RateSpan(range.shortestAtSmallest, range.maxInterval > 0 ? range.maxInterval : range.interval);
        gst_structure_take_value(structure, "framerate", &span);
        return;
    }
    if (range.intervals.size() == 1) {
        IntervalToFraction(range.intervals.front(), &num, &den);
        gst_structure_set(structure, "framerate", GST_TYPE_FRACTION, num, den, nullptr);
        return;
    }
    GValue list = RateList(range.intervals);
    gst_structure_take_value(structure, "framerate", &list);
}

void SetSize(GstStructure* structure, const char* field, int32_t minimum, int32_t maximum, int32_t step) {
    if (minimum == maximum) {
        gst_structure_set(structure, field, G_TYPE_INT, minimum, nullptr);
        return;
    }
    GValue range = G_VALUE_INIT;
    g_value_init(&range, GST_TYPE_INT_RANGE);
    gst_value_set_int_range_step(&range, minimum, maximum, std::max(step, 1));
    gst_structure_take_value(structure, field, &range);
}

bool Fits(int32_t value, int32_t minimum, int32_t maximum, int32_t step) {
    return value >= minimum && value <= maximum && (step <= 1 || (value - minimum) % step == 0);
}

bool Listed(const std::vector<int64_t>& intervals, int64_t interval) {
    return std::any_of(intervals.begin(), intervals.end(),
                       [interval](int64_t offered) { return std::llabs(offered - interval) <= 1; });
}

// Whether `interval` lies within the span from `shortest` to `longest` (0: no upper end).
bool WithinSpan(int64_t interval, int64_t shortest, int64_t longest) {
    return interval >= shortest - 1 && interval <= (longest ? longest : interval) + 1;
}

// The rates a range offers at one size: its own list, or for a scalable range the span of the
// driver's list at that size (the packet sizes it can choose from are a fine grid, and it takes
// the nearest); where the driver lists none, the range's span of rates.
bool RateFits(const Format& range, uint32_t width, uint32_t height, int64_t interval,
              const IntervalsAtSize& intervalsAt) {
    if (!range.Scalable()) {
        return Listed(range.intervals, interval);
    }
    if (const std::vector<int64_t> atSize = intervalsAt(range.index, width, height); !atSize.empty()) {
        return WithinSpan(interval, atSize.front(), atSize.back());
    }
    return WithinSpan(interval, range.shortestAtSmallest, range.maxInterval);
}

bool Describes(const Format& range, const GstStructure* structure, const IntervalsAtSize& intervalsAt,
               RangeChoice* choice) {
    const FormatName* name = NameOf(FourccCode(range.fourcc));
    if (name == nullptr || !gst_structure_has_name(structure, name->media)) {
        return false;
    }
    const char* format = gst_structure_get_string(structure, "format");
    int width = 0, height = 0, num = 0, den = 1;
    if (format == nullptr || std::strcmp(format, name->format) != 0 ||
        !gst_structure_get_int(structure, "width", &width) ||
        !gst_structure_get_int(structure, "height", &height) ||
        !Fits(width, range.minWidth, range.maxWidth, range.stepX) ||
        !Fits(height, range.minHeight, range.maxHeight, range.stepY)) {
        return false;
    }
    int64_t interval = 0;
    if (gst_structure_get_fraction(structure, "framerate", &num, &den) && num > 0) {
        interval = FractionToInterval(num, den);
        if (!RateFits(range, uint32_t(width), uint32_t(height), interval, intervalsAt)) {
            return false;
        }
    }
    *choice = {range.index, uint32_t(width), uint32_t(height), interval};
    return true;
}

// Leaves a scalable range's structure, its size now fixed, only the span of rates the range runs
// at with that size. Where none of them is acceptable the rate is left alone, and the caps are refused
// when they are set, with the reason.
void NarrowRatesToSize(GstStructure* structure, const Format& range, const IntervalsAtSize& intervalsAt) {
    int width = 0, height = 0;
    if (!gst_structure_get_int(structure, "width", &width) ||
        !gst_structure_get_int(structure, "height", &height)) {
        return;
    }
    const std::vector<int64_t> atSize = intervalsAt(range.index, uint32_t(width), uint32_t(height));
    const GValue* asked = gst_structure_get_value(structure, "framerate");
    if (atSize.empty() || asked == nullptr) {
        return;
    }
    GValue offered = RateSpan(atSize.front(), atSize.back());
    GValue both = G_VALUE_INIT;
    if (gst_value_intersect(&both, asked, &offered)) {
        gst_structure_take_value(structure, "framerate", &both);
    }
    g_value_unset(&offered);
}

} // namespace

void IntervalToFraction(int64_t interval, int* numerator, int* denominator) {
    if (interval <= 0) {
        *numerator = 0, *denominator = 1;
        return;
    }
    const auto millis = static_cast<int64_t>(std::llround(1e10 / double(interval))); // frames per 1000 s
    const int64_t divisor = std::gcd(millis, int64_t(1000));
    *numerator = int(millis / divisor);
    *denominator = int(1000 / divisor);
}

int64_t FractionToInterval(int numerator, int denominator) {
    return numerator > 0 ? std::llround(1e7 * double(denominator) / double(numerator)) : 0;
}

GstCaps* CapsOfRanges(const std::vector<Format>& ranges) {
    GstCaps* caps = gst_caps_new_empty();
    for (const Format& range : ranges) {
        const FormatName* name = NameOf(FourccCode(range.fourcc));
        if (name == nullptr) {
            continue;
        }
        GstStructure* structure =
            gst_structure_new(name->media, "format", G_TYPE_STRING, name->format, nullptr);
        SetSize(structure, "width", range.minWidth, range.maxWidth, range.stepX);
        SetSize(structure, "height", range.minHeight, range.maxHeight, range.stepY);
        SetFrameRates(structure, range);
        gst_structure_set(structure, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
        gst_caps_append_structure(caps, structure);
    }
    return caps;
}

std::optional<RangeChoice> ChooseRange(const std::vector<Format>& ranges, const GstCaps* caps,
                                       const IntervalsAtSize& intervalsAt) {
    if (caps == nullptr || gst_caps_get_size(caps) == 0) {
        return std::nullopt;
    }
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    for (const Format& range : ranges) {
        RangeChoice choice;
        if (Describes(range, structure, intervalsAt, &choice)) {
            return choice;
        }
    }
    return std::nullopt;
}

GstCaps* FixateToRange(const std::vector<Format>& ranges, GstCaps* caps, const IntervalsAtSize& intervalsAt) {
    caps = gst_caps_make_writable(caps);
    caps = gst_caps_truncate(caps);
    GstStructure* structure = gst_caps_get_structure(caps, 0);
    // The first range this structure can still be: its own size and rate are the natural choice.
    for (const Format& range : ranges) {
        const FormatName* name = NameOf(FourccCode(range.fourcc));
        if (name == nullptr || !gst_structure_has_name(structure, name->media)) {
            continue;
        }
        const char* format = gst_structure_get_string(structure, "format");
        if (format != nullptr && std::strcmp(format, name->format) != 0) {
            continue;
        }
        gst_structure_fixate_field_nearest_int(structure, "width", range.width);
        gst_structure_fixate_field_nearest_int(structure, "height", range.height);
        if (range.Scalable()) {
            NarrowRatesToSize(structure, range, intervalsAt);
        }
        int num = 0, den = 1;
        IntervalToFraction(range.interval, &num, &den);
        gst_structure_fixate_field_nearest_fraction(structure, "framerate", num, den);
        break;
    }
    return gst_caps_fixate(caps);
}

} // namespace zeldcam::gst
