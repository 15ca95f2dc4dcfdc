/*
 * Implements a feature's live state on camera time, counted in 100 ns units (onePushMs times
 * 10'000). The constructor copies the profile and powers up. Setters clamp or ignore writes the
 * profile's capabilities do not allow. Settle finishes one-push adjustments and steps automatic
 * mode. Component 0's absolute value comes from AbsoluteOf, a linear map or interpolation between
 * the profile's points, and FollowInteger refreshes it after each integer change.
 */
#include "sim/feature_model.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

// `value` moved toward `target` by at most `steps` x `step`.
uint32_t MoveToward(uint32_t value, uint32_t target, uint64_t steps, uint32_t step) {
    const uint64_t distance = value > target ? value - target : target - value;
    // When `steps` alone covers the distance, steps x step is never formed, so a long idle time
    // cannot overflow. Example: value 100, target 130, 2 steps of 10 gives reach min(30, 20) = 20,
    // so 120.
    const uint64_t reach = steps >= distance ? distance : std::min<uint64_t>(distance, steps * step);
    return value > target ? uint32_t(value - reach) : uint32_t(value + reach);
}

} // namespace

FeatureModel::FeatureModel(FeatureProfile profile) : profile_(std::move(profile)) {
    PowerUp();
}

void FeatureModel::PowerUp() {
    values_ = profile_.value;
    on_ = true;
    automatic_ = false;
    absoluteInUse_ = false;
    onePushEnd_.reset();
    autoSince_ = 0;
    FollowInteger();
}

void FeatureModel::Settle(LONGLONG now, LONGLONG framePeriod) {
    // The one-push check runs first, so an adjustment whose time is up lands even when automatic
    // mode then takes over.
    if (onePushEnd_ && now >= *onePushEnd_) {
        values_ = profile_.autoTarget;
        onePushEnd_.reset();
        FollowInteger();
    }
    if (!automatic_ || framePeriod <= 0 || now - autoSince_ < framePeriod)
        return;
    const uint64_t periods = uint64_t(now - autoSince_) / uint64_t(framePeriod);
    // Only whole periods are consumed. Example: period 333333 and 700000 elapsed gives 2 periods,
    // and the 33334 left over counts toward the next call.
    autoSince_ += LONGLONG(periods) * framePeriod;
    for (size_t i = 0; i < values_.size(); ++i)
        values_[i] = MoveToward(values_[i], profile_.autoTarget[i], periods, profile_.autoStep);
    FollowInteger();
}

void FeatureModel::SetValue(size_t component, uint32_t value) {
    values_[component] = std::clamp(value, profile_.min, profile_.max);
    // Only component 0 has an absolute value.
    if (component == 0)
        FollowInteger();
}

void FeatureModel::SetOn(bool on) {
    if (profile_.onOff)
        on_ = on;
}

void FeatureModel::SetAutomatic(bool automatic, LONGLONG now) {
    if (!profile_.autoMode || automatic == automatic_)
        return;
    automatic_ = automatic;
    if (automatic) {
        autoSince_ = now;
        onePushEnd_.reset(); // the automatic mode takes over
    }
}

void FeatureModel::StartOnePush(LONGLONG now) {
    if (profile_.onePush && !automatic_ && !onePushEnd_)
        onePushEnd_ = now + LONGLONG(profile_.onePushMs) * 10'000;
}

void FeatureModel::SetAbsoluteInUse(bool inUse) {
    if (profile_.absolute)
        absoluteInUse_ = inUse;
}

void FeatureModel::SetAbsolute(double value) {
    if (!std::isfinite(value))
        return;
    absolute_ = std::clamp(value, AbsoluteMin(), AbsoluteMax());
    // The nearest integer; the map is monotonic but need not be linear, so every integer is tried.
    uint32_t nearest = profile_.min;
    // The strict < keeps the lower integer on a tie. The cost grows with max - min.
    for (uint32_t i = profile_.min; i <= profile_.max; ++i)
        if (std::fabs(AbsoluteOf(i) - absolute_) < std::fabs(AbsoluteOf(nearest) - absolute_))
            nearest = i;
    values_[0] = nearest;
}

double FeatureModel::AbsoluteOf(uint32_t integer) const {
    const auto& points = profile_.map;
    if (points.empty()) {
        // Equal bounds would divide by zero, so the whole range maps to absMin.
        if (profile_.max == profile_.min)
            return profile_.absMin;
        return profile_.absMin + (double(integer) - profile_.min) * (profile_.absMax - profile_.absMin) /
                                     (profile_.max - profile_.min);
    }
    // Integers outside the table take its end values. upper_bound needs the points sorted by
    // integer.
    if (integer <= points.front().first)
        return points.front().second;
    if (integer >= points.back().first)
        return points.back().second;
    auto upper =
        std::upper_bound(points.begin(), points.end(), integer,
                         [](uint32_t i, const std::pair<uint32_t, double>& p) { return i < p.first; });
    auto lower = std::prev(upper);
    return lower->second +
           (double(integer) - lower->first) * (upper->second - lower->second) / (upper->first - lower->first);
}

void FeatureModel::FollowInteger() {
    if (!values_.empty())
        absolute_ = AbsoluteOf(values_[0]);
}

} // namespace sim
