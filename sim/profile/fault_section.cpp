/*
 * Reads the profile's faults section into a FaultsProfile: an optional flag for holding
 * initialization, and a list of register faults. Each fault names its register by text or by
 * number, may give an access kind, and carries a failure status. A status comes either by name
 * through StatusFromName or as a number, and any success status is refused. A fault with no status
 * gets STATUS_DEVICE_DATA_ERROR.
 */
#include "platform/kernel/status_names.h"
#include "sim/profile/profile_sections.h"

namespace sim::profile {
namespace {

// A status by name ("STATUS_IO_TIMEOUT") or code ("0xC00000B5"); a fault must fail.
NTSTATUS ReadStatus(const Node& node) {
    NTSTATUS status;
    // Only strings beginning with "STATUS_" are looked up by name; any other string, such as
    // "0xC00000B5", goes to U32, which parses numeric text.
    if (node.Json().is_string() && node.String().rfind("STATUS_", 0) == 0) {
        auto named = StatusFromName(node.String());
        if (!named)
            node.Fail("unknown status name (give it as hex, e.g. \"0xC000009C\")");
        status = *named;
    } else {
        status = NtStatus(node.U32());
    }
    // NT_SUCCESS counts every code below 0x80000000 as success, so 0x00000103 is refused here
    // while 0x80000005 passes.
    if (NT_SUCCESS(status))
        node.Fail("a fault answers with a failure status (0x80000000 and up)");
    return status;
}

RegisterAccess ReadAccess(const Node& node) {
    if (node.IsText("read"))
        return RegisterAccess::Read;
    if (node.IsText("write"))
        return RegisterAccess::Write;
    if (node.IsText("both"))
        return RegisterAccess::Both;
    node.Fail("expected \"read\", \"write\" or \"both\"");
}

} // namespace

FaultsProfile ReadFaults(const Node& node) {
    node.Known({"hold_initialize", "registers"});
    FaultsProfile faults;
    if (node.Has("hold_initialize"))
        faults.holdInitialize = node.At("hold_initialize").Bool();
    if (!node.Has("registers"))
        return faults;
    for (const Node& element : node.At("registers").Elements()) {
        element.Known({"register", "access", "status"});
        RegisterFaultProfile fault;
        const Node where = element.At("register");
        // A numeric register is kept as its decimal text, so 256 becomes "256". The path is kept
        // so later messages can name this field.
        fault.where = {where.Json().is_string() ? where.String() : std::to_string(where.U32()), where.Path()};
        if (element.Has("access"))
            fault.access = ReadAccess(element.At("access"));
        fault.status = element.Has("status") ? ReadStatus(element.At("status")) : STATUS_DEVICE_DATA_ERROR;
        faults.registers.push_back(fault);
    }
    return faults;
}

} // namespace sim::profile
