// Data intersection: choosing a concrete format from a client's data range.
#pragma once

#include "platform/streamclass/stream_class.h"

void GetDataIntersection(PHW_STREAM_REQUEST_BLOCK srb);
