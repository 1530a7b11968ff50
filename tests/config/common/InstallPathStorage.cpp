// The installation folder, for test programs built without the install plan.
wchar_t g_InstallPath[1024] = {};
