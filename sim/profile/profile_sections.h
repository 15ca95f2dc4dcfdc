// Readers of the profile's sections, one file each. Every reader checks what it reads and refuses
// it with the key path of the offending field.
#pragma once

#include "sim/camera_profile.h"
#include "sim/profile/profile_json.h"

namespace sim::profile {

// `features`: by IIDC feature name.
std::vector<FeatureProfile> ReadFeatures(const Node& features);
// One feature-like description. `components`: values the control register carries; `valueMax`:
// the largest value its fields hold; `absoluteAllowed`: whether it may have absolute control.
FeatureProfile ReadFeature(const Node& node, const std::string& name, uint32_t offset, size_t components,
                           uint32_t valueMax, bool absoluteAllowed);

// A colour filter's name; `alternatives` names what else the field may hold, for the message.
BayerFilter ReadBayerFilter(const Node& filter, const std::string& alternatives = "");

// `fixed_formats` and `format7`; `speedFlags` bounds the packets the modes may take.
std::map<uint32_t, FixedFormatProfile> ReadFixedFormats(const Node& formats, ULONG speedFlags);
Format7Profile ReadFormat7(const Node& format7, ULONG speedFlags);

TriggerProfile ReadTrigger(const Node& trigger);
// `maker`, or its older spelling `maker_block` (the node's key is kept for messages).
MakerProfile ReadMaker(const Node& maker);
FaultsProfile ReadFaults(const Node& faults);
// `scene`, which may be absent; the sensor defaults to the largest image the profile's modes take.
SceneLayout ReadScene(const std::optional<Node>& scene, const CameraProfile& profile);
// `registers` sections: raw values by offset or IIDC name.
std::vector<RawRegister> ReadRawRegisters(const Node& registers);

} // namespace sim::profile
