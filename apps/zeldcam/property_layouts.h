// The property sets by name and the layout of the record each id carries: its data and input sizes
// and its named fields, so a raw request can be filled and its answer read field by field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/guid.h"

namespace zeldcam::app {

// Register32 is an unsigned 32-bit register address, register word or bit mask: a number in JSON like
// U32, shown in hex to a person.
enum class FieldType { I32, U32, Register32, F32, I64, U64, Text, Text16 };

struct RecordField {
    const char* name;
    uint32_t offset;
    FieldType type;
    uint32_t bytes = 0; // texts: their room
};

struct RecordLayout {
    uint32_t dataBytes;  // the data buffer a client offers
    uint32_t inputBytes; // the property input (KSPROPERTY and instance data)
    std::vector<RecordField> fields;
};

// "VIDEOPROCAMP" ... "ORVEX_IMAGEPROC" in any case, or a GUID in registry form.
std::optional<GUID> PropertySetByName(const std::string& name);
// The set's name, or its GUID in registry form.
std::string PropertySetName(const GUID& set);
// The layout of (set, id); a bare 48-byte record for ids the table does not know.
RecordLayout LayoutOf(const GUID& set, uint32_t id);

} // namespace zeldcam::app
