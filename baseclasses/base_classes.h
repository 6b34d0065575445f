// The DirectShow base classes the filter derives from.
#pragma once

#include "baseclasses/am_thread.h"
#include "baseclasses/base_filter.h"
#include "baseclasses/base_input_pin.h"
#include "baseclasses/base_output_pin.h"
#include "baseclasses/base_pin.h"
#include "baseclasses/class_factory.h"
#include "baseclasses/critical_section.h"
#include "baseclasses/media_type.h"
#include "baseclasses/source_seeking.h"
#include "baseclasses/unknown.h"
#include "platform/platform.h"
