// Saving an item's values as a small XML text and applying such a text to the item.
//
// The text, one row per line, tab-indented, no XML declaration, nothing escaped:
//   \t<item guid="{item}" name="Gain">
//   \t\t<element guid="{element}" name="Value">
//   \t\t\t<itf guid="{kind}" value="12.5" />
//   \t\t</element>
//   \t</item>
#pragma once

#include "core/tarnbase/property_elements.h"

namespace tarnbase {

// Writes one element row group per element whose value can be saved now (available, not
// read-only; its AbsoluteValue interface if it has one, else its first). S_FALSE when writing
// an element ran out of memory (the text is still produced).
HRESULT SaveItem(const GUID& itemId, std::u16string_view itemName, const CVCDPropertyElements& elements,
                 BSTR* text);

// Applies the values of a saved text. E_POINTER for null text; E_INVALIDARG, with nothing
// applied, for text that is not well-formed, has no element, or whose "item" names another
// item. Unknown elements and interfaces and rejected values are skipped. Switch values are
// applied before all others, so a saved manual value is not lost to the automatic mode that
// was on when loading started.
HRESULT LoadItem(const GUID& itemId, const CVCDPropertyElements& elements, LPCOLESTR text);

} // namespace tarnbase
