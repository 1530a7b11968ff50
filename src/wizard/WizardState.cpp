// The wizard's shared state, defined once for every unit that reads it.
#include "wizard/WizardFramework.h"

HWND g_MainWnd = nullptr;
HWND g_WizardWnd = nullptr;
WizardPage* g_PageTable = nullptr;
int g_PageCount = 0;
int g_CurrentPage = -1;
