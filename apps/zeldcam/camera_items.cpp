/*
 * Reads and changes a camera's plug-in items through the collections the plug-in exposes: items
 * hold elements, and elements hold interfaces of six known kinds. Read walks that tree into plain
 * ItemState values. Set and Load first resolve and check every request against the live tree, and
 * only then call the camera, so a bad path or value stops before anything is sent. Paths are
 * ITEM.ELEMENT[.KIND], with names matched ignoring case and a "#n" suffix on repeated element
 * names; Read and Resolve build them the same way. Save and Load exchange the plug-in's own XML
 * text for each item, and several items travel wrapped in <items>.
 */
#include "apps/zeldcam/camera_items.h"

#include "apps/zeldcam/runtime_libraries.h"
#include "client/src/simulated_system.h"
#include "apps/zeldcam/stack_internals.h"

#include <tinyxml.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <strings.h>

#include "include/zeldcam/xml_nesting.h"
#include "platform/com/guid_text.h"
#include "platform/win32/utf8.h"

namespace zeldcam::app {
namespace {

using namespace Mirolib;

// A system string that frees itself.
struct SystemText {
    // Filled either by the constructor or by a callee writing through &text. Copying is deleted so
    // that the one string is freed once, by the destructor.
    BSTR text = nullptr;
    SystemText() = default;
    // Allocates with the length taken from the UTF-16 conversion, so the system string holds
    // exactly the converted units.
    explicit SystemText(const std::string& utf8) {
        const std::u16string wide = Utf8ToUtf16(utf8);
        text = SysAllocStringLen(wide.data(), UINT(wide.size()));
    }
    ~SystemText() { SysFreeString(text); }
    SystemText(const SystemText&) = delete;
    SystemText& operator=(const SystemText&) = delete;
    // A null string, as left when a callee did not fill it, reads as empty text.
    std::string Utf8() const { return text ? Utf16ToUtf8(BstrView(text)) : std::string(); }
};

struct KindName {
    const GUID* id;
    const char* name;
};
// The six interface kinds by name. KindOf maps an id to its name and KindIdentifier maps a name
// back to its id, so these are also the names a user may write after a path's second dot.
constexpr KindName kKinds[] = {
    {&IID_IVCDRangeProperty, "Range"},           {&IID_IVCDSwitchProperty, "Switch"},
    {&IID_IVCDButtonProperty, "Button"},         {&IID_IVCDAbsoluteValueProperty, "AbsoluteValue"},
    {&IID_IVCDMapStringsProperty, "MapStrings"}, {&IID_IVCDHexPropertyInterface, "Hex"}};

// An id outside the table is reported as its GUID text, which matches no table name, so Apply
// answers such an interface with E_NOTIMPL.
std::string KindOf(IVCDPropertyInterface& object) {
    GUID id{};
    object.Id(&id);
    for (const KindName& kind : kKinds) {
        if (*kind.id == id) {
            return kind.name;
        }
    }
    return Utf16ToUtf8(GuidToText(id));
}

const GUID* KindIdentifier(const std::string& name) {
    for (const KindName& kind : kKinds) {
        // Matching ignores case, so "range" or "ABSOLUTEVALUE" after a path's dot picks the same
        // kind.
        if (strcasecmp(kind.name, name.c_str()) == 0) {
            return kind.id;
        }
    }
    return nullptr;
}

std::vector<ComPtr<IVCDPropertyItem>> ItemsOf(IItemTarget* target) {
    std::vector<ComPtr<IVCDPropertyItem>> items;
    LONG count = 0;
    // A null target or a failed count gives an empty list. Indexes run from 1 to count inclusive,
    // as the collection takes them, and an item that does not come back is skipped rather than
    // ending the walk.
    if (target == nullptr || FAILED(target->Count(&count))) {
        return items;
    }
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IVCDPropertyItem> item;
        if (SUCCEEDED(target->Item(i, item.Out())) && item) {
            items.push_back(std::move(item));
        }
    }
    return items;
}

std::string NameOf(IVCDPropertyItem& item) {
    SystemText name;
    item.Name(&name.text);
    return name.Utf8();
}

std::vector<ComPtr<IVCDPropertyElement>> ElementsOf(IVCDPropertyItem& item) {
    std::vector<ComPtr<IVCDPropertyElement>> list;
    ComPtr<IVCDPropertyElements> elements;
    LONG count = 0;
    // This is the same walk as ItemsOf, one level down. Any failure before the count gives an
    // empty list, so an item without elements and one whose elements cannot be read look alike.
    if (FAILED(item.Elements(elements.Out())) || !elements || FAILED(elements->Count(&count))) {
        return list;
    }
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IVCDPropertyElement> element;
        if (SUCCEEDED(elements->Item(i, element.Out())) && element) {
            list.push_back(std::move(element));
        }
    }
    return list;
}

std::vector<ComPtr<IVCDPropertyInterface>> InterfacesOf(IVCDPropertyElement& element) {
    std::vector<ComPtr<IVCDPropertyInterface>> list;
    LONG count = 0;
    if (FAILED(element.Count(&count))) {
        return list;
    }
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IVCDPropertyInterface> object;
        if (SUCCEEDED(element.Item(i, object.Out())) && object) {
            list.push_back(std::move(object));
        }
    }
    return list;
}

std::string NameOf(IVCDPropertyElement& element) {
    SystemText name;
    element.Name(&name.text);
    return name.Utf8();
}

// "Auto", then "Auto#2" for the second element of that name.
std::vector<std::string> ElementKeys(const std::vector<ComPtr<IVCDPropertyElement>>& elements) {
    std::vector<std::string> keys;
    std::vector<std::string> names;
    for (const auto& element : elements) {
        const std::string name = NameOf(*element.Get());
        // seen starts at 1 and gains one for each earlier name that is equal ignoring case. Names
        // Auto, Gain, auto give the keys Auto, Gain and auto#2, and the third keeps its own
        // spelling.
        size_t seen = 1;
        for (const std::string& earlier : names) {
            seen += strcasecmp(earlier.c_str(), name.c_str()) == 0 ? 1 : 0;
        }
        names.push_back(name);
        keys.push_back(seen == 1 ? name : name + "#" + std::to_string(seen));
    }
    return keys;
}

template <class Face> void ReadIntegerRange(Face& face, InterfaceState& state) {
    // The value's status is kept on its own. The range counts only if all four limits read; a
    // partial range leaves the limits at zero with hasRange false. Face is any interface with
    // these LONG getters, here the Range and MapStrings ones.
    LONG value = 0, minimum = 0, maximum = 0, defaultValue = 0, step = 0;
    state.readStatus = face.Value(&value);
    state.value = value;
    state.hasRange = SUCCEEDED(face.Min(&minimum)) && SUCCEEDED(face.Max(&maximum)) &&
                     SUCCEEDED(face.Default(&defaultValue)) && SUCCEEDED(face.Step(&step));
    if (state.hasRange) {
        state.minimum = minimum, state.maximum = maximum, state.defaultValue = defaultValue,
        state.step = step;
    }
}

void ReadAbsolute(IVCDAbsoluteValueProperty& face, InterfaceState& state) {
    // Reads straight into the doubles. The unit stays empty and the scale zero when the camera
    // does not report them, and step keeps its zero.
    state.readStatus = face.Value(&state.value);
    state.hasRange = SUCCEEDED(face.Min(&state.minimum)) && SUCCEEDED(face.Max(&state.maximum)) &&
                     SUCCEEDED(face.Default(&state.defaultValue));
    SystemText unit;
    if (SUCCEEDED(face.Unit(&unit.text))) {
        state.unit = unit.Utf8();
    }
    face.Scale(&state.scale);
}

InterfaceState ReadInterface(const ComPtr<IVCDPropertyInterface>& object) {
    InterfaceState state;
    // The casts are tried in a fixed order and only the first that answers is read. A MapStrings
    // object is read through that face, which gives both its number and its text, while a Button
    // gets no value at all. available stays true when the query itself fails.
    state.kind = KindOf(*object.Get());
    VARIANT_BOOL available = VARIANT_TRUE;
    if (SUCCEEDED(object->Available(&available))) {
        state.available = available != VARIANT_FALSE;
    }
    if (auto map = object.As<IVCDMapStringsProperty>(IID_IVCDMapStringsProperty)) {
        ReadIntegerRange(*map.Get(), state);
        SystemText text;
        if (SUCCEEDED(map->String(&text.text))) {
            state.text = text.Utf8();
        }
    } else if (auto range = object.As<IVCDRangeProperty>(IID_IVCDRangeProperty)) {
        ReadIntegerRange(*range.Get(), state);
    } else if (auto absolute = object.As<IVCDAbsoluteValueProperty>(IID_IVCDAbsoluteValueProperty)) {
        ReadAbsolute(*absolute.Get(), state);
    } else if (auto toggle = object.As<IVCDSwitchProperty>(IID_IVCDSwitchProperty)) {
        VARIANT_BOOL on = VARIANT_FALSE;
        state.readStatus = toggle->Switch(&on);
        state.value = on != VARIANT_FALSE ? 1 : 0;
    } else if (auto hex = object.As<IVCDHexPropertyInterface>(IID_IVCDHexPropertyInterface)) {
        LONGLONG value = 0;
        state.readStatus = hex->Value(&value);
        state.value = double(value);
    }
    return state;
}

// Whole-text numbers; nothing for anything else.
std::optional<long long> ParseInteger(const std::string& text, long long minimum, long long maximum) {
    if (text.empty()) {
        return std::nullopt;
    }
    // strtoll sets errno only on failure, so it is cleared first; otherwise an earlier error would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    // Base 0 follows C prefixes: "0x1F" is 31 and "010" is 8. errno catches overflow of long long,
    // *end catches trailing text such as "12px", and the limits then narrow the result to the
    // caller's type, so 3000000000 fails for LONG.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0' || value < minimum || value > maximum) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseReal(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Trailing text, an empty string and results such as "inf" or "nan" are refused, while "1e-3"
    // passes as 0.001.
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> ParseSwitch(const std::string& text) {
    // Matching ignores case, so "ON" and "Yes" count; anything else, "2" included, is neither on
    // nor off.
    for (const char* on : {"1", "on", "true", "yes"}) {
        if (strcasecmp(text.c_str(), on) == 0) {
            return true;
        }
    }
    for (const char* off : {"0", "off", "false", "no"}) {
        if (strcasecmp(text.c_str(), off) == 0) {
            return false;
        }
    }
    return std::nullopt;
}

// What is wrong with `value` for an interface of `kind`, or empty when it can be applied.
std::string ValueProblem(const std::string& kind, const std::string& value) {
    // Parsed once up front for the Range test. MapStrings and Button take any text here, and a
    // kind outside the list passes unchecked.
    const auto isLong =
        ParseInteger(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max());
    if (kind == "Range" && !isLong) {
        return "\"" + value + "\" is not a whole number";
    }
    if (kind == "AbsoluteValue" && !ParseReal(value)) {
        return "\"" + value + "\" is not a finite number";
    }
    if (kind == "Switch" && !ParseSwitch(value)) {
        return "\"" + value + "\" is not on or off";
    }
    if (kind == "Hex" &&
        !ParseInteger(value, std::numeric_limits<LONGLONG>::min(), std::numeric_limits<LONGLONG>::max())) {
        return "\"" + value + "\" is not a whole number";
    }
    return {};
}

// A number outside the range the interface reports: refused before anything is stored, so that the
// camera is never sent (and the driver never keeps) a value other than the one it then shows.
std::string RangeProblem(const ComPtr<IVCDPropertyInterface>& object, const std::string& value) {
    // Reads the interface again from the camera so that the limits are current. Only a Range or
    // AbsoluteValue with a reported range and a numeric value is tested, inclusive at both ends:
    // with 0 to 255, 255 passes and 256 gives "takes 0 to 255; 256 is out of range", with the unit
    // added for absolute values.
    const InterfaceState state = ReadInterface(object);
    const std::optional<double> number = ParseReal(value);
    if (!state.hasRange || !number || (state.kind != "Range" && state.kind != "AbsoluteValue") ||
        (*number >= state.minimum && *number <= state.maximum))
        return {};
    std::ostringstream text;
    text << "takes " << state.minimum << " to " << state.maximum
         << (state.unit.empty() ? "" : " " + state.unit) << "; " << value << " is out of range";
    return text.str();
}

// Sets the interface from text the kind accepts (ValueProblem said so); the camera's answer.
HRESULT Apply(const ComPtr<IVCDPropertyInterface>& object, const std::string& kind,
              const std::string& value) {
    // Precondition: ValueProblem found nothing, which is what lets the parses below be
    // dereferenced. For MapStrings, a whole number is sent as the numeric value through the range
    // face and any other text as the mapped string, so both "2" and "Auto" reach the camera.
    if (kind == "Range" || kind == "MapStrings") {
        if (const auto number =
                ParseInteger(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max())) {
            return object.As<IVCDRangeProperty>(IID_IVCDRangeProperty)->SetValue(LONG(*number));
        }
        SystemText text(value);
        return object.As<IVCDMapStringsProperty>(IID_IVCDMapStringsProperty)->SetString(text.text);
    }
    if (kind == "AbsoluteValue") {
        return object.As<IVCDAbsoluteValueProperty>(IID_IVCDAbsoluteValueProperty)
            ->SetValue(*ParseReal(value));
    }
    if (kind == "Switch") {
        return object.As<IVCDSwitchProperty>(IID_IVCDSwitchProperty)
            ->SetSwitch(*ParseSwitch(value) ? VARIANT_TRUE : VARIANT_FALSE);
    }
    if (kind == "Button") {
        // A button ignores the value; the push is the whole action.
        return object.As<IVCDButtonProperty>(IID_IVCDButtonProperty)->Push();
    }
    if (kind == "Hex") {
        return object.As<IVCDHexPropertyInterface>(IID_IVCDHexPropertyInterface)
            ->SetValue(*ParseInteger(value, std::numeric_limits<LONGLONG>::min(),
                                     std::numeric_limits<LONGLONG>::max()));
    }
    return E_NOTIMPL;
}

// The <item> nodes of a text: its root when that is one, or the children of an <items> root.
std::vector<const TiXmlElement*> ItemNodes(const TiXmlDocument& document, std::string& error) {
    // On any error the message is set and the list is returned as far as it was built, so the
    // caller must check error rather than emptiness. Only direct <item> children count; other
    // children of <items> are passed over.
    std::vector<const TiXmlElement*> nodes;
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) {
        error = "the text holds no element";
    } else if (root->ValueStr() == "item") {
        nodes.push_back(root);
    } else if (root->ValueStr() == "items") {
        for (const TiXmlElement* node = root->FirstChildElement("item"); node;
             node = node->NextSiblingElement("item")) {
            nodes.push_back(node);
        }
        if (nodes.empty()) {
            error = "<items> holds no <item>";
        }
    } else {
        error = "the root element is <" + root->ValueStr() + ">, not <item> or <items>";
    }
    return nodes;
}

} // namespace

std::string PluginLibraryPath() {
    return RuntimeLibraryPath("ZELDCAM_PLUGIN", "libm4r_cam.so", M4R_CAM_BUILD_PATH);
}

CameraItems::CameraItems(PluginHost& host, streamclass::CaptureFilter* filter)
    : device_(host.OpenDevice(filter)) {}

CameraItems::~CameraItems() = default;

std::vector<ItemState> CameraItems::Read() const {
    std::vector<ItemState> items;
    for (const auto& item : ItemsOf(device_.items.Get())) {
        ItemState state{NameOf(*item.Get()), {}, {}};
        SystemText id;
        item->IdText(&id.text);
        state.id = id.Utf8();
        const auto elements = ElementsOf(*item.Get());
        const auto keys = ElementKeys(elements);
        for (size_t e = 0; e < elements.size(); ++e) {
            // Each element path joins the item name with the element's key, so Read shows exactly
            // the paths that Resolve accepts.
            ElementState element{NameOf(*elements[e].Get()), state.name + "." + keys[e], {}};
            for (const auto& object : InterfacesOf(*elements[e].Get())) {
                element.interfaces.push_back(ReadInterface(object));
            }
            state.elements.push_back(std::move(element));
        }
        items.push_back(std::move(state));
    }
    return items;
}

// One resolved request: the text as given, for messages; the item's own spelling of its name, for
// the automatic-mode hint; and the chosen interface with its kind.
struct CameraItems::Assignment {
    std::string path, value;
    std::string itemName;
    ComPtr<IVCDPropertyInterface> target;
    std::string kind;
};

std::string CameraItems::Resolve(const std::string& path, const std::string& value,
                                 Assignment& assignment) const {
    // The path is split at its first two dots: "Exposure.Value.AbsoluteValue" gives item
    // "Exposure", element "Value" and kind "AbsoluteValue". Everything after the second dot is the
    // kind, so a third dot leaves a kind that no table name matches.
    const size_t firstDot = path.find('.');
    if (firstDot == std::string::npos) {
        return "write ITEM.ELEMENT[.KIND]=VALUE, not \"" + path + "\"";
    }
    const std::string itemName = path.substr(0, firstDot);
    std::string elementKey = path.substr(firstDot + 1);
    std::string kind;
    if (const size_t dot = elementKey.find('.'); dot != std::string::npos) {
        kind = elementKey.substr(dot + 1);
        elementKey.resize(dot);
        if (KindIdentifier(kind) == nullptr) {
            return "no interface kind \"" + kind +
                   "\" (Range, Switch, AbsoluteValue, Button, MapStrings, Hex)";
        }
    }
    // The first item whose name matches decides the answer, so a later item of the same name is
    // never searched.
    for (const auto& item : ItemsOf(device_.items.Get())) {
        if (strcasecmp(NameOf(*item.Get()).c_str(), itemName.c_str()) != 0) {
            continue;
        }
        const auto elements = ElementsOf(*item.Get());
        const auto keys = ElementKeys(elements);
        for (size_t e = 0; e < elements.size(); ++e) {
            if (strcasecmp(keys[e].c_str(), elementKey.c_str()) != 0) {
                continue;
            }
            // Without a kind: the value a saved text keeps, the absolute one if there is one.
            ComPtr<IVCDPropertyInterface> chosen;
            for (const auto& object : InterfacesOf(*elements[e].Get())) {
                const std::string objectKind = KindOf(*object.Get());
                // With a kind, the last interface of that kind wins. Without one, the first
                // interface is taken and any AbsoluteValue replaces it: Range followed by
                // AbsoluteValue gives the AbsoluteValue.
                const bool matches = kind.empty() ? (!chosen || objectKind == "AbsoluteValue")
                                                  : strcasecmp(objectKind.c_str(), kind.c_str()) == 0;
                if (matches) {
                    chosen = object;
                }
            }
            if (!chosen) {
                return path + ": the element has no " + kind + " interface";
            }
            // The kind is read back from the chosen object, so a user's spelling such as "range"
            // becomes "Range" before ValueProblem and Apply compare it exactly.
            assignment = {path, value, NameOf(*item.Get()), chosen, KindOf(*chosen.Get())};
            std::string problem = ValueProblem(assignment.kind, value);
            if (problem.empty())
                problem = RangeProblem(chosen, value);
            return problem.empty() ? problem : path + ": " + problem;
        }
        return itemName + " has no element \"" + elementKey + "\"";
    }
    return "this camera has no item \"" + itemName + "\"";
}

std::string CameraItems::Set(const std::vector<std::pair<std::string, std::string>>& assignments) {
    // The first pass resolves and checks every assignment, and nothing is sent until all of them
    // pass, so a bad third path leaves the camera untouched.
    std::vector<Assignment> resolved(assignments.size());
    for (size_t i = 0; i < assignments.size(); ++i) {
        if (std::string error = Resolve(assignments[i].first, assignments[i].second, resolved[i]);
            !error.empty()) {
            return error + "; nothing was changed";
        }
    }
    std::string applied;
    for (const Assignment& assignment : resolved) {
        std::string error;
        VARIANT_BOOL available = VARIANT_TRUE;
        // An interface that reports itself unavailable is refused rather than written; if the
        // availability query fails, the write is tried anyway. The check runs in this pass, so the
        // state left by earlier assignments in the same list is what counts.
        if (SUCCEEDED(assignment.target->Available(&available)) && available == VARIANT_FALSE) {
            error = assignment.path + " is under automatic control now: switch " + assignment.itemName +
                    ".Auto off first";
        } else if (const HRESULT hr = Apply(assignment.target, assignment.kind, assignment.value);
                   FAILED(hr)) {
            error =
                assignment.path + ": the camera refused " + assignment.value + " (" + HresultText(hr) + ")";
        }
        if (!error.empty()) {
            // The message lists what already reached the camera: with a=1, b=2, c=3 and b refused,
            // it ends "; applied before it: a=1".
            return error + (applied.empty() ? "; nothing was changed" : "; applied before it: " + applied);
        }
        applied += (applied.empty() ? "" : ", ") + assignment.path + "=" + assignment.value;
    }
    return {};
}

std::string CameraItems::Save(const std::optional<std::string>& itemName, std::string& error) const {
    std::string text;
    size_t saved = 0;
    for (const auto& item : ItemsOf(device_.items.Get())) {
        // Without a name every item is saved; with one, only the items whose name matches it
        // ignoring case.
        if (itemName && strcasecmp(NameOf(*item.Get()).c_str(), itemName->c_str()) != 0) {
            continue;
        }
        SystemText one;
        const HRESULT hr = item->Save(&one.text);
        // The first failed item ends the save with an empty result and error set, and the texts
        // already gathered are dropped.
        if (FAILED(hr)) {
            error = NameOf(*item.Get()) + " could not be saved (" + HresultText(hr) + ")";
            return {};
        }
        text += one.Utf8();
        ++saved;
    }
    if (saved == 0) {
        error = itemName ? "this camera has no item \"" + *itemName + "\"" : "this camera has no items";
        return {};
    }
    // A named item is returned bare, which ItemNodes accepts as a root <item>. All items together
    // are wrapped in <items>, so Load takes them back as one text.
    return itemName ? text : "<items>\n" + text + "</items>\n";
}

std::string CameraItems::Load(const std::string& text) {
    if (!zeldcam::XmlNestsWithin(text))
        return "the text nests its elements deeper than " + std::to_string(zeldcam::kMaxXmlNesting) +
               " levels, which no saved file does";
    TiXmlDocument document;
    // The text is parsed as UTF-8, matching the conversion Load later uses for each item's text.
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error()) {
        return "not well-formed XML: " + std::string(document.ErrorDesc()) + " (line " +
               std::to_string(document.ErrorRow()) + ")";
    }
    std::string error;
    const auto nodes = ItemNodes(document, error);
    if (!error.empty()) {
        return error;
    }
    // Every item named must be one of this camera's before any is touched.
    const auto items = ItemsOf(device_.items.Get());
    std::vector<std::pair<ComPtr<IVCDPropertyItem>, std::string>> plan;
    for (const TiXmlElement* node : nodes) {
        // Items are matched by their guid attribute alone, compared as a GUID with each item's Id;
        // the name attribute only helps the message. A missing or unreadable guid matches nothing,
        // and with repeated ids the last item that matches wins.
        const char* id = node->Attribute("guid");
        const auto guid = id ? GuidFromText(Utf8ToUtf16(id)) : std::nullopt;
        ComPtr<IVCDPropertyItem> match;
        for (const auto& item : items) {
            GUID itemId{};
            if (guid && SUCCEEDED(item->Id(&itemId)) && itemId == *guid) {
                match = item;
            }
        }
        if (!match) {
            const char* name = node->Attribute("name");
            return "this camera has no item " + std::string(id ? id : "without guid") +
                   (name ? " (\"" + std::string(name) + "\")" : std::string());
        }
        // Each <item> is printed back into a text of its own, so the plug-in receives one item per
        // Load call whatever the wrapper was.
        TiXmlPrinter printer;
        node->Accept(&printer);
        plan.emplace_back(match, printer.CStr());
    }
    // Loading starts only once every node has a match, runs in document order, and stops at the
    // first refusal.
    for (const auto& [item, itemText] : plan) {
        SystemText wide(itemText);
        const HRESULT hr = item->Load(wide.text);
        if (FAILED(hr)) {
            return NameOf(*item.Get()) + " refused the text (" + HresultText(hr) + ")";
        }
    }
    return {};
}

} // namespace zeldcam::app
