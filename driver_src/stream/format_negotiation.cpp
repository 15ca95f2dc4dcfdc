#include "driver_src/stream/format_negotiation.h"

// Negotiation needs the format catalogue, which start-up does not build yet.
void GetDataIntersection(PHW_STREAM_REQUEST_BLOCK srb) {
    srb->Status = STATUS_NOT_IMPLEMENTED;
}
