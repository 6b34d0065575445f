// The one version of Zarvent: the module's VERSIONINFO resource and the
// tools' --version both take it from here.
#pragma once

#define ZARVENT_VERSION_MAJOR 1
#define ZARVENT_VERSION_MINOR 0
#define ZARVENT_VERSION_PATCH 0
#define ZARVENT_VERSION_STRING "1.0.0"
