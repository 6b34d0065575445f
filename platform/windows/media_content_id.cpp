// The SDK declares IID_IAMMediaContent but no import library defines it.
#include "platform/platform.h"

extern "C" const GUID IID_IAMMediaContent = {0xfa2aa8f4, 0x8b62, 0x11d0,
                                            {0xa5, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
