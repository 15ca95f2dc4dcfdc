// Strict reading of profile JSON: every value is read through a Node that knows its key path, so
// every refusal names the file and the field ("format7.modes.0.packet.unit"), and every object
// states the keys it knows, so a misspelt key is an error instead of being ignored.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim::profile {

class Node {
public:
    Node(const nlohmann::json& value, const std::string& origin, std::string path);

    const nlohmann::json& Json() const { return *value_; }
    const std::string& Path() const { return path_; }
    const std::string& Origin() const { return *origin_; }
    [[noreturn]] void Fail(const std::string& what) const;

    // Objects. `Known` refuses any key outside `keys`.
    void Known(std::initializer_list<const char*> keys) const;
    bool Has(const char* key) const;
    Node At(const std::string& key) const; // refuses a missing key
    std::optional<Node> Find(const std::string& key) const;
    std::vector<std::pair<std::string, Node>> Members() const;
    // Arrays; `count` (when given) is the number of elements required.
    std::vector<Node> Elements(std::optional<size_t> count = std::nullopt) const;

    // Scalars. Numbers may be JSON integers or strings ("0x1F", "4096"); `max` bounds them.
    uint64_t Number(uint64_t max) const;
    uint32_t U32(uint32_t max = 0xFFFFFFFF) const;
    int64_t Signed(int64_t min, int64_t max) const;
    double Real() const; // a finite JSON number or a string holding one
    bool Bool() const;
    std::string String() const;
    bool IsText(const char* text) const; // the string `text`, e.g. "fail"

private:
    const nlohmann::json* value_;
    const std::string* origin_;
    std::string path_;
};

} // namespace sim::profile
