// A feature's live state: the values of its components, its modes (on, automatic, absolute control)
// and the adjustments that run on camera time. The IIDC feature registers and the maker's white
// balance each keep one and lay it out in their own register format. Not thread-safe: its block
// uses it under the camera's lock.
#pragma once

#include <optional>
#include <vector>

#include "platform/kernel/nt_types.h"
#include "sim/camera_profile.h"

namespace sim {

class FeatureModel {
public:
    explicit FeatureModel(FeatureProfile profile);

    const FeatureProfile& Profile() const { return profile_; }

    void PowerUp();
    // Runs adjustments up to `now`: a one-push adjustment lands on the target when its time is up;
    // an automatic mode moves every component `autoStep` toward its target once per `framePeriod`.
    // The result depends only on the instants of the writes, never on how often it is called.
    void Settle(LONGLONG now, LONGLONG framePeriod);

    size_t Components() const { return values_.size(); }
    uint32_t Value(size_t component = 0) const { return values_[component]; }
    // Clamped to min..max, as a camera does; the absolute value follows.
    void SetValue(size_t component, uint32_t value);

    bool On() const { return on_; }
    void SetOn(bool on); // only with the on/off capability
    bool Automatic() const { return automatic_; }
    void SetAutomatic(bool automatic, LONGLONG now); // only with the auto capability
    bool OnePushRunning() const { return onePushEnd_.has_value(); }
    // Starts a one-push adjustment (with the capability, in manual mode) ending at now + onePushMs.
    void StartOnePush(LONGLONG now);
    bool AbsoluteInUse() const { return absoluteInUse_; }
    void SetAbsoluteInUse(bool inUse); // only with the absolute capability

    // The absolute value, in the feature's unit. Writing it clamps to absMin..absMax, keeps the
    // value and sets the integer to the nearest one; a non-finite value is ignored.
    double Absolute() const { return absolute_; }
    void SetAbsolute(double value);
    double AbsoluteMin() const { return AbsoluteOf(profile_.min); }
    double AbsoluteMax() const { return AbsoluteOf(profile_.max); }
    double AbsoluteOf(uint32_t integer) const;

private:
    void FollowInteger(); // the absolute value of the integer value

    FeatureProfile profile_;
    std::vector<uint32_t> values_; // one per component
    double absolute_ = 0;          // of component 0
    bool on_ = true;
    bool automatic_ = false;
    bool absoluteInUse_ = false;
    std::optional<LONGLONG> onePushEnd_; // while a one-push adjustment runs
    LONGLONG autoSince_ = 0;             // start of the automatic mode's current frame period
};

} // namespace sim
