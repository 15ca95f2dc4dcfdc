#include "platform/kernel/object_attributes.h"

#include <string>

namespace {

// The longest byte count a counted string can describe with room left for a terminator.
constexpr size_t kMaximumTerminatedBytes = 0xFFFC;

} // namespace

void RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source) {
    if (!source) {
        *destination = UNICODE_STRING{0, 0, nullptr};
        return;
    }
    size_t bytes = std::char_traits<WCHAR>::length(source) * sizeof(WCHAR);
    if (bytes > kMaximumTerminatedBytes)
        bytes = kMaximumTerminatedBytes;
    destination->Length = USHORT(bytes);
    destination->MaximumLength = USHORT(bytes + sizeof(WCHAR));
    destination->Buffer = const_cast<PWSTR>(source); // described, never written through
}

void InitializeObjectAttributes(POBJECT_ATTRIBUTES attributes, PUNICODE_STRING name, ULONG flags, HANDLE root,
                                PVOID securityDescriptor) {
    *attributes =
        OBJECT_ATTRIBUTES{sizeof(OBJECT_ATTRIBUTES), root, name, flags, securityDescriptor, nullptr};
}
