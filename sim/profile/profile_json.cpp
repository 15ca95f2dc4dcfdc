/*
 * Implements Node, a view of an nlohmann::json value paired with the origin and a dotted key path.
 * Every accessor checks type and range. On refusal it calls FailProfile with that origin and path,
 * and Fail is declared not to return. Children made by At, Find, Members and Elements extend the
 * path with their key or index, e.g. "format7.modes.0". Node holds only pointers to the JSON and
 * the origin, so both must outlive every Node made from them.
 */
#include "sim/profile/profile_json.h"

#include <cctype>
#include <cmath>
#include <sstream>

#include "sim/camera_profile.h"

namespace sim::profile {
namespace {

std::string Join(const std::string& path, const std::string& key) {
    // An empty path marks the top level, where the child's path is just its key.
    return path.empty() ? key : path + "." + key;
}

std::string TypeName(const nlohmann::json& value) {
    return value.type_name();
}

} // namespace

Node::Node(const nlohmann::json& value, const std::string& origin, std::string path)
    : value_(&value), origin_(&origin), path_(std::move(path)) {}

void Node::Fail(const std::string& what) const {
    FailProfile(*origin_, path_, what);
}

void Node::Known(std::initializer_list<const char*> keys) const {
    if (!value_->is_object())
        Fail("expected an object, got " + TypeName(*value_));
    // Reports the first unknown key, under its own path.
    for (const auto& [key, unused] : value_->items()) {
        bool known = false;
        for (const char* k : keys)
            known = known || key == k;
        if (!known) {
            std::string list;
            for (const char* k : keys)
                list += (list.empty() ? "" : ", ") + std::string(k);
            // Calls FailProfile directly so the message names the offending key, not the object
            // holding it.
            FailProfile(*origin_, Join(path_, key), "unknown key (known here: " + list + ")");
        }
    }
}

bool Node::Has(const char* key) const {
    // A non-object just answers false here, unlike At and Find, which refuse it.
    return value_->is_object() && value_->contains(key);
}

Node Node::At(const std::string& key) const {
    if (!value_->is_object())
        Fail("expected an object, got " + TypeName(*value_));
    if (!value_->contains(key))
        FailProfile(*origin_, Join(path_, key), "missing");
    return Node(value_->at(key), *origin_, Join(path_, key));
}

std::optional<Node> Node::Find(const std::string& key) const {
    if (!value_->is_object())
        Fail("expected an object, got " + TypeName(*value_));
    if (!value_->contains(key))
        return std::nullopt;
    return Node(value_->at(key), *origin_, Join(path_, key));
}

std::vector<std::pair<std::string, Node>> Node::Members() const {
    if (!value_->is_object())
        Fail("expected an object, got " + TypeName(*value_));
    std::vector<std::pair<std::string, Node>> members;
    for (const auto& [key, value] : value_->items())
        members.emplace_back(key, Node(value, *origin_, Join(path_, key)));
    return members;
}

std::vector<Node> Node::Elements(std::optional<size_t> count) const {
    if (!value_->is_array())
        Fail("expected an array, got " + TypeName(*value_));
    if (count && value_->size() != *count)
        Fail("expected " + std::to_string(*count) + " elements, got " + std::to_string(value_->size()));
    std::vector<Node> elements;
    // The element's index becomes its path segment, so the third entry of "modes" is "modes.2".
    for (size_t i = 0; i < value_->size(); ++i)
        elements.emplace_back((*value_)[i], *origin_, Join(path_, std::to_string(i)));
    return elements;
}

uint64_t Node::Number(uint64_t max) const {
    uint64_t number = 0;
    // nlohmann::json stores non-negative integer literals as unsigned. Negative integers and
    // floats therefore reach the refusal below.
    if (value_->is_number_unsigned()) {
        number = value_->get<uint64_t>();
    } else if (value_->is_string()) {
        const std::string text = value_->get<std::string>();
        size_t used = 0;
        try {
            // Digits only: stoull would take a sign or leading blanks.
            if (!text.empty() && std::isxdigit(static_cast<unsigned char>(text[0])))
                number = std::stoull(text, &used, 0);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != text.size())
            Fail("'" + text + "' is not a number");
    } else {
        Fail("expected a non-negative number or a string such as \"0x1F\"");
    }
    if (number > max) {
        std::ostringstream limit;
        limit << "value out of range (at most " << max << ", 0x" << std::hex << std::uppercase << max << ")";
        Fail(limit.str());
    }
    return number;
}

uint32_t Node::U32(uint32_t max) const {
    // The cast cannot truncate, since Number has already refused values above a uint32_t max.
    return uint32_t(Number(max));
}

int64_t Node::Signed(int64_t min, int64_t max) const {
    if (!value_->is_number_integer())
        Fail("expected an integer");
    // Unsigned values above int64_t's range would not convert to int64_t correctly. They are
    // therefore compared as unsigned first, and max is substituted only to skip that conversion
    // before the refusal.
    const bool tooLarge = value_->is_number_unsigned() && value_->get<uint64_t>() > uint64_t(max);
    const int64_t number = tooLarge ? max : value_->get<int64_t>();
    if (tooLarge || number < min || number > max)
        Fail("value out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
    return number;
}

double Node::Real() const {
    double number = 0;
    if (value_->is_number()) {
        // Integers and floats are both accepted here.
        number = value_->get<double>();
    } else if (value_->is_string()) {
        const std::string text = value_->get<std::string>();
        size_t used = 0;
        try {
            // stod also accepts text like "inf" or "nan"; the finiteness check below refuses them.
            number = std::stod(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != text.size())
            Fail("'" + text + "' is not a number");
    } else {
        Fail("expected a number");
    }
    if (!std::isfinite(number))
        Fail("expected a finite number");
    return number;
}

bool Node::Bool() const {
    if (!value_->is_boolean())
        Fail("expected true or false");
    return value_->get<bool>();
}

std::string Node::String() const {
    if (!value_->is_string())
        Fail("expected a string, got " + TypeName(*value_));
    return value_->get<std::string>();
}

bool Node::IsText(const char* text) const {
    return value_->is_string() && value_->get<std::string>() == text;
}

} // namespace sim::profile
