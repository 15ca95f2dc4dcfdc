/*
 * Reads the trigger section into a TriggerProfile: a list of distinct modes accepted by
 * IsTriggerMode (mode 0 when none are given), polarity and software-trigger flags, and the mode
 * word. The mode word's mode field defaults to the first listed mode. It may be given raw, but its
 * mode field must then be one of the listed modes. The present bit is set on the word in every
 * case.
 */
#include <algorithm>

#include "sim/blocks/trigger_block.h"
#include "sim/iidc_registers.h"
#include "sim/profile/profile_sections.h"

namespace sim::profile {

TriggerProfile ReadTrigger(const Node& node) {
    using namespace iidc::trigger;
    node.Known({"modes", "polarity", "software_trigger", "mode_word"});
    TriggerProfile trigger;
    if (node.Has("modes")) {
        for (const Node& element : node.At("modes").Elements()) {
            // U32(15) refuses values above 15 before IsTriggerMode judges the rest.
            const uint32_t mode = element.U32(15);
            if (!IsTriggerMode(mode))
                element.Fail("trigger modes are 0, 1, 2, 3 and 14");
            if (std::find(trigger.modes.begin(), trigger.modes.end(), mode) != trigger.modes.end())
                element.Fail("trigger mode listed twice");
            trigger.modes.push_back(mode);
        }
    }
    // An absent or empty list leaves mode 0, so front() below always has an element.
    if (trigger.modes.empty())
        trigger.modes.push_back(0);
    if (node.Has("polarity"))
        trigger.polaritySelectable = node.At("polarity").Bool();
    if (node.Has("software_trigger"))
        trigger.softwareTrigger = node.At("software_trigger").Bool();

    trigger.modeWord = iidc::PutField(trigger.modes.front(), kModeHi, kModeLo);
    if (node.Has("mode_word")) {
        const Node word = node.At("mode_word");
        // A raw word replaces the default wholly, including every field other than the mode.
        trigger.modeWord = word.U32();
        const uint32_t mode = iidc::Field(trigger.modeWord, kModeHi, kModeLo);
        if (std::find(trigger.modes.begin(), trigger.modes.end(), mode) == trigger.modes.end())
            word.Fail("its mode (" + std::to_string(mode) + ") is not one of the trigger's modes");
    }
    // Set after any raw word, so a given word need not include this bit.
    trigger.modeWord |= iidc::Bit(kPresentBit);
    return trigger;
}

} // namespace sim::profile
