// `zeldcam items [set ITEM.ELEMENT[.KIND]=VALUE... | save FILE | load FILE]`: the imaging-library
// plug-in's items of each camera, loaded into the host stand-in as an imaging application would.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "apps/zeldcam/global_options.h"

namespace zeldcam::app {

enum class ItemsAction { List, Set, Save, Load };

struct ItemsRequest {
    ItemsAction action = ItemsAction::List;
    std::vector<std::string> assignments; // set: ITEM.ELEMENT[.KIND]=VALUE
    std::string file;                     // save, load
    std::string item;                     // save: one item only
    size_t node = 0;                      // save, load: the camera
    bool json = false;
};

// Exit statuses besides 0: the stack could not run, or what was asked cannot be done.
inline constexpr int kItemsFailed = 1;
inline constexpr int kItemsRefused = 2;

// Runs the command; answers the exit status. Results go to `out`, messages to `err`.
int RunItems(const GlobalOptions& global, const ItemsRequest& request, std::ostream& out, std::ostream& err);

void AddItemsCommand(CLI::App& app, const GlobalOptions& options);

} // namespace zeldcam::app
