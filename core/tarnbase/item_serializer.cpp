/*
 * Turns an item's elements into tab-indented element and itf rows and applies such rows back to
 * the item's interface objects. Saving picks one interface object per element, asks its
 * IVCDPropertySerializer for the value text and appends that element's rows, so a failure costs
 * only that element. Loading checks nesting, parses with TinyXML and resolves every readable row
 * to an interface object through CollectRows. It then applies switches in a first pass and
 * everything else in a second.
 */
#include "core/tarnbase/item_serializer.h"

#include "core/tarnbase/object_helpers.h"

#include <tinyxml.h>

#include <new>
#include <string>
#include <vector>

#include "include/zeldcam/xml_nesting.h"
#include "platform/com/guid_text.h"
#include "platform/com/task_memory.h"
#include "platform/win32/utf8.h"

namespace tarnbase {

using namespace Mirolib;

namespace {

// Task-memory text freed when it goes out of scope.
struct TaskText {
    // Freed even when ToText fails; freeing null task memory does nothing.
    LPOLESTR text = nullptr;
    ~TaskText() { CoTaskMemFree(text); }
};

// The interface whose value an element saves: its AbsoluteValue one, else its first.
ComPtr<IVCDPropertyInterface> SavedInterface(CVCDPropertyElementImpl& element) {
    ComPtr<IVCDPropertyInterface> object;
    // Any answer but S_OK falls back to empty text, which FindInterfaceText answers with the
    // element's first object.
    if (element.FindInterfaceText(GuidToText(IID_IVCDAbsoluteValueProperty), object.Out()) != S_OK) {
        element.FindInterfaceText(u"", object.Out());
    }
    return object;
}

bool CanSave(IVCDPropertyInterface& object) {
    VARIANT_BOOL available = VARIANT_FALSE;
    if (FAILED(object.Available(&available)) || available == VARIANT_FALSE) {
        return false;
    }
    VARIANT_BOOL readOnly = VARIANT_FALSE;
    // A failed ReadOnly query counts as writable; only a successful read-only answer stops the
    // save.
    return !(SUCCEEDED(object.ReadOnly(&readOnly)) && readOnly != VARIANT_FALSE);
}

// Appends the element's three rows, or nothing when its value cannot be saved now.
void AppendElement(std::u16string& text, CVCDPropertyElementImpl& element) {
    const auto object = SavedInterface(element);
    const auto serializer = object.As<IVCDPropertySerializer>(IID_IVCDPropertySerializer);
    if (!serializer || !CanSave(*object.Get())) {
        return;
    }
    TaskText value;
    GUID kind{};
    // The itf guid is the object's own Id, not the identifier it was looked up under.
    if (FAILED(serializer->ToText(&value.text)) || value.text == nullptr || FAILED(object->Id(&kind))) {
        return;
    }
    // Built apart and appended whole, so an exception midway leaves no half-written row group.
    std::u16string rows;
    rows += u"\t\t<element guid=\"" + GuidToText(element.ElementId()) + u"\" name=\"" +
            element.ElementName() + u"\">\n";
    rows += u"\t\t\t<itf guid=\"" + GuidToText(kind) + u"\" value=\"" + value.text + u"\" />\n";
    rows += u"\t\t</element>\n";
    text += rows;
}

// An identifier attribute; text that is not one reads as the null identifier.
GUID ReadIdentifier(const char* text) {
    return GuidFromText(Utf8ToUtf16(text)).value_or(GUID_NULL);
}

// One value of the text, resolved to the interface it is for.
struct LoadRow {
    ComPtr<IVCDPropertyInterface> object;
    std::u16string value;
};

void CollectRows(const TiXmlElement& target, const CVCDPropertyElements& elements,
                 std::vector<LoadRow>& rows) {
    for (const TiXmlElement* node = target.FirstChildElement("element"); node != nullptr;
         node = node->NextSiblingElement("element")) {
        const char* elementId = node->Attribute("guid");
        if (elementId == nullptr) {
            continue;
        }
        // The text goes to an identifier and back, giving the form FindElementText looks up;
        // unreadable text becomes the null identifier.
        CVCDPropertyElementImpl* element = elements.FindElementText(GuidToText(ReadIdentifier(elementId)));
        if (element == nullptr) {
            continue;
        }
        for (const TiXmlElement* itf = node->FirstChildElement("itf"); itf != nullptr;
             itf = itf->NextSiblingElement("itf")) {
            const char* kind = itf->Attribute("guid");
            const char* value = itf->Attribute("value");
            if (kind == nullptr || value == nullptr) {
                continue;
            }
            LoadRow row{{}, Utf8ToUtf16(value)};
            // An unreadable kind becomes the null identifier, which FindInterfaceText answers with
            // the element's first object.
            if (element->FindInterfaceText(GuidToText(ReadIdentifier(kind)), row.object.Out()) == S_OK) {
                rows.push_back(std::move(row));
            }
        }
    }
}

// A value that cannot be applied is skipped, whatever the reason, even an item data operation
// that raises.
void Apply(const LoadRow& row) {
    try {
        if (auto serializer = row.object.As<IVCDPropertySerializer>(IID_IVCDPropertySerializer)) {
            // The result of FromText is ignored: a rejected value is just not applied.
            serializer->FromText(row.value.c_str());
        }
    } catch (...) {
    }
}

bool IsSwitch(const LoadRow& row) {
    return static_cast<bool>(row.object.As<IVCDSwitchProperty>(IID_IVCDSwitchProperty));
}

} // namespace

HRESULT SaveItem(const GUID& itemId, std::u16string_view itemName, const CVCDPropertyElements& elements,
                 BSTR* text) {
    if (text == nullptr) {
        return E_POINTER;
    }
    *text = nullptr;
    // Turns to S_FALSE when any element's append throws; that element is left out and later ones
    // are still written.
    HRESULT answer = S_OK;
    std::u16string saved;
    try {
        saved = u"\t<item guid=\"" + GuidToText(itemId) + u"\" name=\"" + std::u16string(itemName) + u"\">\n";
        for (const auto& element : elements.All()) {
            // An item data operation that raises (out of memory, a fault of the camera code)
            // costs this element only; the error never crosses the interface.
            try {
                AppendElement(saved, *element.Get());
            } catch (...) {
                answer = S_FALSE;
            }
        }
        saved += u"\t</item>\n";
    } catch (const std::bad_alloc&) {
        // Only allocation failures outside the per-element guard land here; no string is returned.
        return E_OUTOFMEMORY;
    }
    const HRESULT made = NewSystemString(saved, text);
    // Failing to make the system string outranks S_FALSE.
    return FAILED(made) ? made : answer;
}

HRESULT LoadItem(const GUID& itemId, const CVCDPropertyElements& elements, LPCOLESTR text) {
    if (text == nullptr) {
        return E_POINTER;
    }
    try {
        const std::string utf8 = Utf16ToUtf8(text);
        if (!zeldcam::XmlNestsWithin(utf8)) {
            return E_INVALIDARG;
        }
        TiXmlDocument document;
        document.Parse(utf8.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
        if (document.Error()) {
            return E_INVALIDARG;
        }
        // With no item element, the first element itself holds the rows and no identifier is
        // checked; with one, it becomes the target and its guid must equal itemId.
        const TiXmlElement* target = document.FirstChildElement();
        const TiXmlNode* itemNode = document.FirstChild("item");
        if (itemNode != nullptr && itemNode->ToElement() != nullptr) {
            target = itemNode->ToElement();
            const char* id = target->Attribute("guid");
            if (id == nullptr || ReadIdentifier(id) != itemId) {
                return E_INVALIDARG;
            }
        }
        if (target == nullptr) {
            return E_INVALIDARG;
        }
        // Every row is resolved before any is applied, and each pass keeps the saved order.
        std::vector<LoadRow> rows;
        CollectRows(*target, elements, rows);
        for (const auto& row : rows) {
            if (IsSwitch(row)) {
                Apply(row);
            }
        }
        for (const auto& row : rows) {
            if (!IsSwitch(row)) {
                Apply(row);
            }
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // S_OK also when rows were skipped or rejected.
    return S_OK;
}

} // namespace tarnbase
