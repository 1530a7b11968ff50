// The wizard controller: the dialog procedure of the wizard host (template
// 102), which frames the pages and owns Close, Back, Next and Finish.
#pragma once

#include <windows.h>

// Created by the setup driver with CreateDialogParamW (template 102, owner
// g_MainWnd). Its WM_INITDIALOG runs the start-up checks and shows the first
// page; g_SetupAborted tells the driver whether to show the host.
INT_PTR CALLBACK WizardHostProc(HWND host, UINT message, WPARAM wParam, LPARAM lParam);
