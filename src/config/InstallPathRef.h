// The installation folder that %var:install_path% stands for. It belongs to
// the install plan; this layer only reads it.
#pragma once

#if __has_include("install/InstallPlan.h")
#include "install/InstallPlan.h"
#else
extern wchar_t g_InstallPath[];
#endif
