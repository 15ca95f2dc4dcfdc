/*
 * Implements `zeldcam property get|set|support`, sending one property request to a single
 * simulated camera's capture filter and showing what came back. RunProperty parses the set name
 * and ID and looks up the record layout, which gives default buffer sizes and named fields. It
 * fills one zero-filled buffer from --data hex and then from FIELD=VALUE assignments. The request
 * goes through the filter or, with --raw-sizes, straight to the host's device property call, and
 * the same buffer is decoded back into fields along with the bus's register writes. Bad requests
 * are thrown as Refused and end as exit status 2.
 */
#include "apps/zeldcam/property_command.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "apps/zeldcam/json_text.h"
#include "apps/zeldcam/property_layouts.h"
#include "client/src/simulated_system.h"
#include "apps/zeldcam/stack_internals.h"
#include "platform/streamclass/capture_filter.h"
#include "platform/win32/utf16_text.h"

namespace zeldcam::app {
namespace {

// Filled by CLI11 and shared by the get, set and support subcommands. The ID stays text until
// ParseNumber reads it, and the two sizes stay empty unless given, so the layout's sizes apply.
struct PropertyOptions {
    std::string set;
    std::string id;
    std::vector<std::string> fields;
    std::string data;
    std::optional<uint32_t> dataSize;
    std::optional<uint32_t> inputSize;
    bool rawSizes = false;
    bool json = false;
};

// 1 MiB (1048576 bytes), the cap on both the data size and the input size.
constexpr uint32_t kMaxBufferBytes = 1u << 20;

// Thrown for any request that cannot be sent as given; RunProperty catches it, prints the message
// after "zeldcam property: " and returns 2.
struct Refused {
    std::string message;
};

// Base 0 lets strtoull read decimal, 0x hex and leading-zero octal, so "010" is 8. A leading minus
// goes through strtoll and wraps: "-1" gives 0xFFFFFFFFFFFFFFFF. Empty text, trailing characters
// such as "12k" and out-of-range values are refused.
uint64_t ParseNumber(const std::string& text, const std::string& what) {
    char* end = nullptr;
    errno = 0;
    const bool negative = !text.empty() && text[0] == '-';
    const uint64_t value =
        negative ? uint64_t(std::strtoll(text.c_str(), &end, 0)) : std::strtoull(text.c_str(), &end, 0);
    if (text.empty() || !end || *end != '\0' || errno == ERANGE)
        throw Refused{what + " must be a number (decimal or 0x hex), not \"" + text + "\""};
    return value;
}

// Whitespace anywhere is dropped first, so "01 02 ff" gives {0x01, 0x02, 0xFF}. An odd digit count
// is refused before any digit is checked, and each pair must be two hex digits.
std::vector<uint8_t> ParseHex(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            digits += c;
    if (digits.size() % 2 != 0)
        throw Refused{"--data needs whole bytes: an even number of hex digits"};
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
            !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
            throw Refused{"--data holds something that is not hex: \"" + digits.substr(i, 2) + "\""};
        bytes.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Linear search by exact name. The first match wins, and nullptr means the layout has no such
// field.
const RecordField* FindField(const RecordLayout& layout, const std::string& name) {
    for (const RecordField& field : layout.fields)
        if (name == field.name)
            return &field;
    return nullptr;
}

// Copies the parsed value to the field's offset, refusing a field that would run past the end: a
// 4-byte field at offset 20 of a 22-byte buffer needs a larger --data-size.
void PutField(std::vector<uint8_t>& buffer, const RecordField& field, const std::string& text) {
    const auto put = [&](const void* value, size_t bytes) {
        if (field.offset + bytes > buffer.size())
            throw Refused{std::string(field.name) + " lies beyond the buffer; give a larger --data-size"};
        std::memcpy(buffer.data() + field.offset, value, bytes);
    };
    switch (field.type) {
    case FieldType::F32: {
        char* end = nullptr;
        const float value = std::strtof(text.c_str(), &end);
        // strtof overflows to infinity, so "1e50" is refused along with NaN and "inf".
        if (text.empty() || *end != '\0' || !std::isfinite(value))
            throw Refused{std::string(field.name) + " must be a finite number, not \"" + text + "\""};
        put(&value, 4);
        break;
    }
    case FieldType::I64:
    case FieldType::U64: {
        const uint64_t value = ParseNumber(text, field.name);
        put(&value, 8);
        break;
    }
    case FieldType::I32:
    case FieldType::U32:
    case FieldType::Register32: {
        const uint64_t value = ParseNumber(text, field.name);
        // 32-bit fields keep the low 32 bits of the parsed number: "0x100000001" stores 1 and "-1"
        // stores 0xFFFFFFFF.
        const auto word = uint32_t(value);
        put(&word, 4);
        break;
    }
    // A type not listed above, text among them, cannot be set by assignment; only raw --data bytes
    // reach it.
    default:
        throw Refused{std::string(field.name) + " is text; give it with --data"};
    }
}

nlohmann::ordered_json ReadField(const std::vector<uint8_t>& buffer, const RecordField& field) {
    const auto get = [&](auto value) {
        std::memcpy(&value, buffer.data() + field.offset, sizeof(value));
        return value;
    };
    // A number field that does not fit wholly in the buffer reads as null. The width is 8 for the
    // 64-bit types and 4 for the rest; text fields skip this test and are clipped below.
    const uint32_t width = field.type == FieldType::I64 || field.type == FieldType::U64 ? 8 : 4;
    if (field.type != FieldType::Text && field.type != FieldType::Text16 &&
        field.offset + width > buffer.size())
        return nullptr;
    switch (field.type) {
    case FieldType::I32:
        return get(int32_t{});
    case FieldType::U32:
    case FieldType::Register32:
        return get(uint32_t{});
    case FieldType::F32:
        return get(float{});
    case FieldType::I64:
        return get(int64_t{});
    case FieldType::U64:
        return get(uint64_t{});
    case FieldType::Text: {
        if (field.offset >= buffer.size())
            return nullptr;
        // Reads up to the field's size or the buffer's end, whichever comes first, and stops at
        // the first NUL.
        const size_t room = std::min<size_t>(field.bytes, buffer.size() - field.offset);
        const char* text = reinterpret_cast<const char*>(buffer.data() + field.offset);
        return std::string(text, strnlen(text, room));
    }
    case FieldType::Text16: {
        std::u16string text;
        // Little-endian 16-bit units, ending at a zero unit or when a whole unit no longer fits in
        // the field or the buffer, then converted to UTF-8.
        for (size_t i = field.offset; i + 1 < buffer.size() && i + 1 < field.offset + field.bytes; i += 2) {
            const char16_t unit = char16_t(buffer[i] | buffer[i + 1] << 8);
            if (!unit)
                break;
            text += unit;
        }
        return Utf16ToUtf8(text);
    }
    }
    return nullptr;
}

std::string Hex(const std::vector<uint8_t>& bytes, size_t count) {
    // Trailing zero bytes are dropped: {01 00 02 00 00} with count 5 gives "010002", and an
    // all-zero buffer gives "". Bytes from count on are never looked at.
    while (count > 0 && bytes[count - 1] == 0)
        --count;
    std::string text;
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof(digits), "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

std::string Word(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

// Every register write the request caused, as [address, value...].
nlohmann::ordered_json WritesOf(const std::vector<bus1394::RequestRecord>& log) {
    nlohmann::ordered_json writes = nlohmann::ordered_json::array();
    for (const auto& record : log) {
        // Reads and other request kinds are skipped, and only the low 32 bits of each address are
        // shown.
        if (record.function != REQUEST_ASYNC_WRITE)
            continue;
        nlohmann::ordered_json write = nlohmann::ordered_json::array({Word(record.offsetLow)});
        for (uint32_t quadlet : record.written)
            write.push_back(Word(quadlet));
        writes.push_back(write);
    }
    return writes;
}

// A field as a person reads it: registers, words and masks in hex, the rest as JSON writes them.
std::string FieldText(const RecordField& field, const nlohmann::ordered_json& value) {
    // Only Register32 numbers go through Word; everything else, including null for a field that
    // did not fit, goes through JsonText.
    if (field.type == FieldType::Register32 && value.is_number_unsigned())
        return Word(value.get<uint32_t>());
    return JsonText(value, -1);
}

void Print(const nlohmann::ordered_json& answer, const RecordLayout& layout) {
    std::cout << "status          " << answer["status"].get<std::string>() << "\n";
    std::cout << "bytes returned  " << answer["bytes_returned"] << "\n";
    std::cout << "data            " << answer["data"].get<std::string>() << "\n";
    // Each layout field is found in answer["fields"] because RunProperty puts every one of them
    // there.
    for (const RecordField& field : layout.fields)
        std::cout << "  " << field.name << " = " << FieldText(field, answer["fields"][field.name]) << "\n";
    std::cout << "writes          " << (answer["writes"].empty() ? "none" : "(address: quadlets)") << "\n";
    for (const auto& write : answer["writes"]) {
        std::cout << "  " << write[0].get<std::string>() << ":";
        for (size_t i = 1; i < write.size(); ++i)
            std::cout << " " << write[i].get<std::string>();
        std::cout << "\n";
    }
}

void PrintSupport(const nlohmann::ordered_json& answer) {
    // These two booleans from the support answer pick one of the four wordings below.
    const bool get = answer["get"], set = answer["set_supported"];
    std::cout << "property        " << answer["set"].get<std::string>() << " " << answer["id"] << "\n";
    std::cout << "hresult         " << answer["hresult"].get<std::string>() << "\n";
    std::cout << "supports        "
              << (get && set ? "get, set"
                  : get      ? "get"
                  : set      ? "set"
                             : "neither get nor set")
              << "\n";
}

int RunProperty(const GlobalOptions& global, const PropertyOptions& options, const std::string& action) {
    try {
        // Exactly one camera, so Survey().at(0) below is that camera.
        if (global.Cameras().size() != 1)
            throw Refused{"give one camera (--camera PROFILE)"};
        const std::optional<GUID> set = PropertySetByName(options.set);
        if (!set)
            throw Refused{
                "no property set \"" + options.set +
                "\" (VIDEOPROCAMP, CAMERACONTROL, VIDEOCONTROL, DROPPEDFRAMES, ORVEX_CONTROL, ORVEX_INFO, "
                "ORVEX_DESCRIPTOR, ORVEX_DEBUG, ORVEX_FRAMERATE, ORVEX_IMAGEPROC, or a {GUID})"};
        const uint64_t id = ParseNumber(options.id, "ID");
        // The ID travels as a ULONG, so anything above 0xFFFFFFFF is refused, including a negative
        // ID, which ParseNumber wraps.
        if (id > 0xFFFFFFFFull)
            throw Refused{"ID must fit 32 bits"};
        const RecordLayout layout = LayoutOf(*set, uint32_t(id));
        // Given sizes replace the layout's, and both are checked against the 1 MiB cap before any
        // buffer is made.
        const uint32_t dataSize = options.dataSize.value_or(layout.dataBytes);
        const uint32_t inputSize = options.inputSize.value_or(layout.inputBytes);
        if (dataSize > kMaxBufferBytes || inputSize > kMaxBufferBytes)
            throw Refused{"buffers are limited to 1 MiB"};
        // The instance data starts after the KSPROPERTY, and `inputSize - sizeof(KSPROPERTY)`
        // below relies on this check to stay non-negative.
        if (inputSize < sizeof(KSPROPERTY))
            throw Refused{"--input-size must hold the 24-byte KSPROPERTY"};
        // One zero-filled buffer serves as instance data (after the KSPROPERTY) and as the data buffer.
        std::vector<uint8_t> buffer(std::max(dataSize, inputSize), 0);
        // --data bytes go in first from offset 0 and field assignments after, so a field
        // overwrites whatever --data put at its offset.
        if (!options.data.empty()) {
            const std::vector<uint8_t> bytes = ParseHex(options.data);
            if (bytes.size() > buffer.size())
                throw Refused{"--data holds more bytes than the buffer"};
            std::memcpy(buffer.data(), bytes.data(), bytes.size());
        }
        for (const std::string& assignment : options.fields) {
            const size_t equals = assignment.find('=');
            // An assignment without '=' finds no field, and substr(0, npos) then names the whole
            // assignment in the message.
            const RecordField* field =
                equals == std::string::npos ? nullptr : FindField(layout, assignment.substr(0, equals));
            if (!field)
                throw Refused{"no field \"" + assignment.substr(0, equals) +
                              "\" in this record (write FIELD=VALUE)"};
            PutField(buffer, *field, assignment.substr(equals + 1));
        }

        SimulatedSystem system(global.Cameras(), global.stateDir, global.maxDmaBuffer);
        const CameraReport camera = system.Survey().at(0);
        if (!NT_SUCCESS(camera.startStatus))
            throw Refused{"the camera did not start (" + StatusName(camera.startStatus) + ")"};
        auto& device = system.DeviceOf(camera.node);
        streamclass::CaptureFilter* filter = streamclass::CaptureFilter::Create(system.Host(), device);
        nlohmann::ordered_json answer;
        if (action == "support") {
            ULONG support = 0;
            // The support path reports the HRESULT and the two support bits, then returns without
            // sending a request or reading the bus log.
            const HRESULT result = filter->QuerySupported(*set, ULONG(id), &support);
            answer = {{"set", PropertySetName(*set)},
                      {"id", id},
                      {"hresult", Word(uint32_t(result))},
                      {"get", bool(support & KSPROPERTY_SUPPORT_GET)},
                      {"set_supported", bool(support & KSPROPERTY_SUPPORT_SET)}};
            filter->Release();
            if (options.json)
                std::cout << JsonText(answer) << "\n";
            else
                PrintSupport(answer);
            return 0;
        }
        // Cleared after the filter is made, so writes made while creating it do not show among the
        // request's writes.
        system.Bus().ClearLog();
        // Instance and data share one buffer: instance starts 24 bytes into it and data at its
        // start. A zero data size passes a null data pointer.
        void* instance = buffer.data() + sizeof(KSPROPERTY);
        const ULONG instanceBytes = inputSize - ULONG(sizeof(KSPROPERTY));
        void* data = dataSize ? buffer.data() : nullptr;
        ULONG returned = 0;
        NTSTATUS status;
        if (options.rawSizes) {
            // Past the class's size checks, straight to the driver, to see what its handler does.
            std::vector<uint8_t> input(inputSize);
            // The raw input is built apart from the buffer: a header with the get or set flag,
            // then instanceBytes copied from the buffer's instance part.
            const KSPROPERTY property{*set, ULONG(id),
                                      action == "get" ? KSPROPERTY_TYPE_GET : KSPROPERTY_TYPE_SET};
            std::memcpy(input.data(), &property, sizeof(property));
            std::memcpy(input.data() + sizeof(property), instance, instanceBytes);
            status = system.Host().DeviceProperty(device, input.data(), inputSize, data, dataSize, &returned,
                                                  false);
        } else {
            if (action == "get")
                filter->Get(*set, ULONG(id), instance, instanceBytes, data, dataSize, &returned);
            else
                filter->Set(*set, ULONG(id), instance, instanceBytes, data, dataSize);
            // The Get or Set return value is not used; status and returned bytes are read back
            // from the filter, so both paths report an NTSTATUS.
            status = filter->LastStatus();
            returned = filter->LastBytesReturned();
        }
        filter->Release();
        nlohmann::ordered_json fields = nlohmann::ordered_json::object();
        // Fields are decoded from the buffer after the call, so a get shows what the driver left
        // there.
        for (const RecordField& field : layout.fields)
            fields[field.name] = ReadField(buffer, field);
        // Only the first dataSize bytes are shown as data. The exit status is 0 whenever the
        // request was sent, whatever NTSTATUS it got.
        answer = {{"status", StatusName(status)},
                  {"bytes_returned", returned},
                  {"data", Hex(buffer, dataSize)},
                  {"fields", fields},
                  {"writes", WritesOf(system.Bus().Log())}};
        if (options.json)
            std::cout << JsonText(answer) << "\n";
        else
            Print(answer, layout);
        return 0;
    } catch (const Refused& refused) {
        std::cerr << "zeldcam property: " << refused.message << "\n";
        return 2;
    }
}

// One PropertyOptions takes the options of all three subcommands; only one of them is given, since
// `property` requires exactly one.
void AddCommonOptions(CLI::App* command, PropertyOptions& options) {
    command->add_option("SET", options.set, "The property set: a name or a {GUID}")->required();
    command->add_option("ID", options.id, "The property id (decimal or 0x hex)")->required();
    command->add_flag("--json", options.json, "Print JSON for scripts");
}

} // namespace

void AddPropertyCommand(CLI::App& app, const GlobalOptions& options) {
    auto request = std::make_shared<PropertyOptions>();
    CLI::App* command = app.add_subcommand("property", "Send raw property requests to a camera's driver and "
                                                       "show the answer and the register writes it caused");
    command->require_subcommand(1);
    CLI::App* get = command->add_subcommand("get", "A get request");
    CLI::App* set = command->add_subcommand("set", "A set request");
    CLI::App* support = command->add_subcommand("support", "Which operations the item supports");
    for (CLI::App* sub : {get, set, support})
        AddCommonOptions(sub, *request);
    for (CLI::App* sub : {get, set}) {
        sub->add_option("--data-size", request->dataSize, "Bytes of the data buffer (default: the record's)")
            ->type_name("N");
        sub->add_option("--input-size", request->inputSize,
                        "Bytes of the property input (default: the record's)")
            ->type_name("N");
        sub->add_flag("--raw-sizes", request->rawSizes, "Skip the stream class's minimum-size checks");
        sub->add_option("--data", request->data, "Bytes to put in the buffer first, in hex")
            ->type_name("HEX");
    }
    get->add_option("FIELD=VALUE", request->fields, "Record fields to fill before the request");
    set->add_option("FIELD=VALUE", request->fields, "Record fields to fill (Value, Flags, ...)");
    // got_subcommand tells which subcommand was given, with support as the remaining case. The
    // captured command, get and set pointers belong to the app.
    command->callback([request, &options, command, get, set] {
        const std::string action = command->got_subcommand(get)   ? "get"
                                   : command->got_subcommand(set) ? "set"
                                                                  : "support";
        const int status = RunProperty(options, *request, action);
        if (status != 0)
            throw CLI::RuntimeError(status);
    });
}

} // namespace zeldcam::app
