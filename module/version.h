// The one version of Zarvent: the module's VERSIONINFO resource and the
// tools' --version both take it from here. MAJOR and MINOR are set here;
// the build writes the whole version (scripts/version: a tag vX.Y.Z, or
// these with the commit count as PATCH) into zarvent_build_version.h,
// so that each commit's build carries a version of its own. Compiled
// without it, the version is MAJOR.MINOR.0.
#pragma once

#define ZARVENT_BASE_MAJOR 1
#define ZARVENT_BASE_MINOR 0

#if defined(__has_include)
#if __has_include("zarvent_build_version.h")
#include "zarvent_build_version.h"
#endif
#endif

#ifndef ZARVENT_VERSION_STRING
#define ZARVENT_VERSION_MAJOR ZARVENT_BASE_MAJOR
#define ZARVENT_VERSION_MINOR ZARVENT_BASE_MINOR
#define ZARVENT_VERSION_PATCH 0
#define ZARVENT_VERSION_TEXT(major, minor) #major "." #minor ".0"
#define ZARVENT_VERSION_EXPANDED(major, minor) ZARVENT_VERSION_TEXT(major, minor)
#define ZARVENT_VERSION_STRING ZARVENT_VERSION_EXPANDED(ZARVENT_BASE_MAJOR, ZARVENT_BASE_MINOR)
#endif
