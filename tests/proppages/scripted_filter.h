// A capture filter whose answers a test writes: the records of each property, whether the
// absolute exposure and the driver information exist, and a log of every set. It stands in for
// drivers that report what no simulated camera does (extended features, trigger modes as flag
// bits, defect-pixel words).
#pragma once

#include <map>
#include <vector>

#include "include/zeldcam/property_records.h"
#include "platform/com/com_object.h"
#include "platform/streamclass/filter_interfaces.h"

namespace pages_test {

struct PropertyKey {
    GUID set;
    ULONG id;
    bool operator<(const PropertyKey& other) const;
};

// One Set the filter received.
struct SetCall {
    GUID set;
    ULONG id;
    LONG value;
    ULONG flags;
    float seconds; // the absolute exposure's value
};

class ScriptedFilter final : public ComObject<IKsPropertySet> {
public:
    static ScriptedFilter* Create() { return new ScriptedFilter; }

    // ---- What the driver answers ----
    std::map<PropertyKey, ControlRecord> records; // get: copied out; set: Value and Flags kept
    bool absoluteExposure = false;
    AbsExposureRecord exposure{};
    bool information = true;    // the driver information record exists
    ULONG extendedFeatures = 0; // its word at offset 28
    std::vector<SetCall> sets;

    ControlRecord& Record(const GUID& set, ULONG id) { return records[{set, id}]; }
    std::vector<SetCall> SetsOf(const GUID& set, ULONG id) const;

    // IKsPropertySet
    HRESULT Set(REFGUID set, ULONG id, void* instance, ULONG instanceBytes, void* data,
                ULONG dataBytes) override;
    HRESULT Get(REFGUID set, ULONG id, void* instance, ULONG instanceBytes, void* data, ULONG dataBytes,
                ULONG* returned) override;
    HRESULT QuerySupported(REFGUID set, ULONG id, ULONG* support) override;

private:
    // The typed interfaces over the records of one standard set.
    template <class Face> class Typed final : public Face {
    public:
        Typed(ScriptedFilter& filter, const GUID& set) : filter_(filter), set_(set) {}
        HRESULT QueryInterface(REFIID iid, void** object) override {
            return filter_.QueryInterface(iid, object);
        }
        ULONG AddRef() override { return filter_.AddRef(); }
        ULONG Release() override { return filter_.Release(); }
        HRESULT GetRange(long property, long* minimum, long* maximum, long* step, long* defaultValue,
                         long* caps) override;
        HRESULT Set(long property, long value, long flags) override;
        HRESULT Get(long property, long* value, long* flags) override;

    private:
        ScriptedFilter& filter_;
        const GUID& set_;
    };

    ScriptedFilter();
    void* FindFace(REFIID iid) override;

    Typed<IAMCameraControl> camera_;
    Typed<IAMVideoProcAmp> video_;
};

} // namespace pages_test
