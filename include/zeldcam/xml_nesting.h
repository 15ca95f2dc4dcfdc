// How deep the elements of an XML text nest, found without parsing it. The XML library parses one
// element level per call level, so a text nested a few hundred thousand levels deep (nothing a
// saved file ever is) would exhaust the stack: such texts are refused before they are parsed.
#pragma once

#include <cstddef>
#include <string_view>

namespace zeldcam {

// Deeper than any text the plug-in saves (items, item, element, interface, value) by far.
inline constexpr int kMaxXmlNesting = 64;

// True when no element of `text` lies more than `limit` levels deep. Tags are told apart by their
// first characters only ("</" closes, "<?" and "<!" declare, "/>" closes at once; comments and
// character data are skipped whole), which is enough to bound the depth the parser will reach.
inline bool XmlNestsWithin(std::string_view text, int limit = kMaxXmlNesting) {
    int depth = 0;
    size_t at = text.find('<');
    while (at != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        const std::string_view closer = rest.starts_with("<!--")        ? "-->"
                                        : rest.starts_with("<![CDATA[") ? "]]>"
                                                                        : ">";
        const size_t end = text.find(closer, at + 1);
        if (end == std::string_view::npos)
            return true; // unterminated: the parser refuses it without going deeper
        const char kind = rest.size() > 1 ? rest[1] : '\0';
        if (kind == '/')
            depth = depth > 0 ? depth - 1 : 0;
        else if (kind != '?' && kind != '!' && text[end - 1] != '/' && ++depth > limit)
            return false;
        at = text.find('<', end + closer.size());
    }
    return true;
}

} // namespace zeldcam
