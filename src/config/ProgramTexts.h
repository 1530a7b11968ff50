// The string-table keys of the texts that the program itself shows (captions,
// labels, buttons, messages), as one list: the program names its texts with
// these constants and the product linter checks every string table for
// every entry, so the two cannot drift apart. Texts that the setup script
// names itself ("%local:...%") are not listed here.
#pragma once

#include <cstddef>

#define ORVANE_PROGRAM_TEXTS(X) \
    X(kTextAgree, "localID_AGREE") \
    X(kTextAlreadypatched, "localID_ALREADYPATCHED") \
    X(kTextAccessDenied, "localID_AccessDenied") \
    X(kTextBack, "localID_BACK") \
    X(kTextBrowse, "localID_BROWSE") \
    X(kTextBrowsecap, "localID_BROWSECAP") \
    X(kTextCancel, "localID_CANCEL") \
    X(kTextChooseInstalltype, "localID_CHOOSE_INSTALLTYPE") \
    X(kTextConfirmfoldercap, "localID_CONFIRMFOLDERCAP") \
    X(kTextCreatefolder, "localID_CREATEFOLDER") \
    X(kTextCreateshortcut, "localID_CREATESHORTCUT") \
    X(kTextCustominstall, "localID_CUSTOMINSTALL") \
    X(kTextDisagree, "localID_DISAGREE") \
    X(kTextEasyinstall, "localID_EASYINSTALL") \
    X(kTextEasyinstallAccessDenied, "localID_EASYINSTALL_AccessDenied") \
    X(kTextEasyinstallInvalidfolder, "localID_EASYINSTALL_INVALIDFOLDER") \
    X(kTextEasyinstallNotenoughdiskspacemsg, "localID_EASYINSTALL_NOTENOUGHDISKSPACEMSG") \
    X(kTextExitsetup, "localID_EXITSETUP") \
    X(kTextFinish, "localID_FINISH") \
    X(kTextFolderspec, "localID_FOLDERSPEC") \
    X(kTextGameisrunning, "localID_GAMEISRUNNING") \
    X(kTextInstallcopy, "localID_INSTALLCOPY") \
    X(kTextInstallend, "localID_INSTALLEND") \
    X(kTextInstallinfo1, "localID_INSTALLINFO1") \
    X(kTextInstallinfo2, "localID_INSTALLINFO2") \
    X(kTextInstallpath, "localID_INSTALLPATH") \
    X(kTextInstallCrcerror, "localID_INSTALL_CRCERROR") \
    X(kTextInstallFileerror, "localID_INSTALL_FILEERROR") \
    X(kTextInstallFileopenerror, "localID_INSTALL_FILEOPENERROR") \
    X(kTextInstallFilewriteerror, "localID_INSTALL_FILEWRITEERROR") \
    X(kTextInstallMmxerror, "localID_INSTALL_MMXERROR") \
    X(kTextInstallNameSetup, "localID_INSTALL_NAME_SETUP") \
    X(kTextInstallNoPermission, "localID_INSTALL_NoPermission") \
    X(kTextInstallOserror, "localID_INSTALL_OSERROR") \
    X(kTextInstallSseerror, "localID_INSTALL_SSEERROR") \
    X(kTextInstallSummaryDiskspacereq, "localID_INSTALL_SUMMARY_DISKSPACEREQ") \
    X(kTextInstallSummaryInfo, "localID_INSTALL_SUMMARY_INFO") \
    X(kTextInstallSummaryLocation, "localID_INSTALL_SUMMARY_LOCATION") \
    X(kTextInstallSummaryPressnext, "localID_INSTALL_SUMMARY_PRESSNEXT") \
    X(kTextInstallSummaryType, "localID_INSTALL_SUMMARY_TYPE") \
    X(kTextInvalidfolder, "localID_INVALIDFOLDER") \
    X(kTextLanguageString, "localID_LanguageString") \
    X(kTextNext, "localID_NEXT") \
    X(kTextNotenoughdiskspacecap, "localID_NOTENOUGHDISKSPACECAP") \
    X(kTextNotenoughdiskspacemsg, "localID_NOTENOUGHDISKSPACEMSG") \
    X(kTextNotinstalled, "localID_NOTINSTALLED") \
    X(kTextQuitMsg, "localID_QUIT_MSG") \
    X(kTextReadme, "localID_README") \
    X(kTextReadmeFileName, "localID_ReadmeFileName") \
    X(kTextSetupisrunning, "localID_SETUPISRUNNING") \
    X(kTextStartgame, "localID_STARTGAME") \
    X(kTextSelectLanguage, "localID_SelectLanguage") \
    X(kTextUninstallError, "localID_UNINSTALL_ERROR") \
    X(kTextWrongsku, "localID_WRONGSKU") \
    X(kTextPatchname, "localID_patchname")

// The keys as the program looks them up.
#define ORVANE_PROGRAM_TEXT_WIDE(name, key) constexpr wchar_t name[] = L"" key;
ORVANE_PROGRAM_TEXTS(ORVANE_PROGRAM_TEXT_WIDE)
#undef ORVANE_PROGRAM_TEXT_WIDE

// The same keys as 8-bit texts, in list order.
#define ORVANE_PROGRAM_TEXT_NARROW(name, key) key,
constexpr const char* kProgramTextKeys[] = {ORVANE_PROGRAM_TEXTS(ORVANE_PROGRAM_TEXT_NARROW)};
#undef ORVANE_PROGRAM_TEXT_NARROW
constexpr size_t kProgramTextKeyCount = sizeof(kProgramTextKeys) / sizeof(kProgramTextKeys[0]);
