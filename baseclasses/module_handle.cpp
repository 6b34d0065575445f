#include "baseclasses/class_factory.h"

// Apart from the factory code, so that linking the target glue (which looks
// the module up by this handle) needs no factory templates.
HINSTANCE g_hInst = nullptr;
