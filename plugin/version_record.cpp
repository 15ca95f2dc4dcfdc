// The library's file version, read back by the version-resource calls to rank its items.
// The numbers come from the build (the project version).
#include "platform/win32/version_resource.h"

ZELDCAM_VERSION_RECORD const VS_VERSIONINFO kM4rCamVersion = MakeVersionInfo(
    M4R_CAM_VERSION_MAJOR, M4R_CAM_VERSION_MINOR, M4R_CAM_VERSION_BUILD, M4R_CAM_VERSION_REVISION);
