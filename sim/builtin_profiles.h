// The profiles of sim/profiles/, compiled into the program so that it runs from anywhere.
#pragma once

#include <string>
#include <vector>

namespace sim {

// The JSON text of a built-in profile, or null.
const char* FindBuiltinProfile(const std::string& name);
std::vector<std::string> BuiltinProfileNames();

} // namespace sim
