// The wizard's shared state, defined once for every unit that reads it.
#include "wizardbase/WizardFramework.h"

HWND g_MainWnd = nullptr;
HWND g_WizardWnd = nullptr;
WizardPage* g_PageTable = nullptr;
int g_PageCount = 0;
int g_CurrentPage = -1;

HINSTANCE g_hInstance = nullptr;
bool g_SetupAborted = false;
bool g_PageSwitching = false;
const DLGTEMPLATE* g_PageTemplates[kMaxWizardPages] = {};
HANDLE g_CopyThread = nullptr;
