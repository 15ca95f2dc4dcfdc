// The library's resources: the three page templates, the page titles and the icons.
#pragma once

#include "platform/win32/resources.h"

const ModuleResources& PageResources();
// The icons: the white-balance link and one per measuring region (page_icons.cpp).
std::span<const IconResource> PageIcons();
