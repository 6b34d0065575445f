// The DirectShow base classes the filter derives from.
#pragma once

#include "platform/base/am_thread.h"
#include "platform/base/base_filter.h"
#include "platform/base/base_input_pin.h"
#include "platform/base/base_output_pin.h"
#include "platform/base/base_pin.h"
#include "platform/base/class_factory.h"
#include "platform/base/critical_section.h"
#include "platform/base/media_type.h"
#include "platform/base/source_seeking.h"
#include "platform/base/unknown.h"
#include "platform/platform.h"
