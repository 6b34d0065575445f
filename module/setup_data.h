// What registration tells the filter mapper about the filter.
#pragma once

#include "baseclasses/class_factory.h"

extern const AMOVIESETUP_FILTER g_FilterSetup;
