// The filter's class identifier, fixed for good: registrations and programs
// that create the filter by identifier depend on it.
#pragma once

#include "platform/platform.h"

// {D6B3D2E0-61C4-410B-A51F-FAFBFD4F124E}
inline const CLSID CLSID_Zarvent = {
    0xd6b3d2e0, 0x61c4, 0x410b, {0xa5, 0x1f, 0xfa, 0xfb, 0xfd, 0x4f, 0x12, 0x4e}};
