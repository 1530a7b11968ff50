// The string-table keys of the texts that the program itself shows (captions,
// labels, buttons, messages), as one list: the program names its texts with
// these constants and the product linter checks every string table for
// every entry, so the two cannot drift apart. Texts that the setup script
// names itself ("%local:...%") are not listed here.
#pragma once

#include <cstddef>

#define ORVANE_PROGRAM_TEXTS(X)                                                               \
    X(kTextAgree, "localID_AGREE")                                                            \
    X(kTextAlreadyPatched, "localID_ALREADYPATCHED")                                          \
    X(kTextAccessDenied, "localID_AccessDenied")                                              \
    X(kTextBack, "localID_BACK")                                                              \
    X(kTextBrowse, "localID_BROWSE")                                                          \
    X(kTextBrowseCaption, "localID_BROWSECAP")                                                \
    X(kTextCancel, "localID_CANCEL")                                                          \
    X(kTextChooseInstallType, "localID_CHOOSE_INSTALLTYPE")                                   \
    X(kTextConfirmFolderCaption, "localID_CONFIRMFOLDERCAP")                                  \
    X(kTextCreateFolder, "localID_CREATEFOLDER")                                              \
    X(kTextCreateShortcut, "localID_CREATESHORTCUT")                                          \
    X(kTextCustomInstall, "localID_CUSTOMINSTALL")                                            \
    X(kTextDisagree, "localID_DISAGREE")                                                      \
    X(kTextEasyInstall, "localID_EASYINSTALL")                                                \
    X(kTextEasyInstallAccessDenied, "localID_EASYINSTALL_AccessDenied")                       \
    X(kTextEasyInstallInvalidFolder, "localID_EASYINSTALL_INVALIDFOLDER")                     \
    X(kTextEasyInstallNotEnoughDiskSpaceMessage, "localID_EASYINSTALL_NOTENOUGHDISKSPACEMSG") \
    X(kTextExitSetup, "localID_EXITSETUP")                                                    \
    X(kTextFinish, "localID_FINISH")                                                          \
    X(kTextFolderSpec, "localID_FOLDERSPEC")                                                  \
    X(kTextGameIsRunning, "localID_GAMEISRUNNING")                                            \
    X(kTextInstallCopy, "localID_INSTALLCOPY")                                                \
    X(kTextInstallEnd, "localID_INSTALLEND")                                                  \
    X(kTextInstallInfo1, "localID_INSTALLINFO1")                                              \
    X(kTextInstallInfo2, "localID_INSTALLINFO2")                                              \
    X(kTextInstallPath, "localID_INSTALLPATH")                                                \
    X(kTextInstallCrcError, "localID_INSTALL_CRCERROR")                                       \
    X(kTextInstallDiscFull, "localID_INSTALL_DISCFULL")                                       \
    X(kTextInstallFileError, "localID_INSTALL_FILEERROR")                                     \
    X(kTextInstallFileOpenError, "localID_INSTALL_FILEOPENERROR")                             \
    X(kTextInstallFileWriteError, "localID_INSTALL_FILEWRITEERROR")                           \
    X(kTextInstallMmxError, "localID_INSTALL_MMXERROR")                                       \
    X(kTextInstallNameSetup, "localID_INSTALL_NAME_SETUP")                                    \
    X(kTextInstallNoPermission, "localID_INSTALL_NoPermission")                               \
    X(kTextInstallOsError, "localID_INSTALL_OSERROR")                                         \
    X(kTextInstallRolledBack, "localID_INSTALL_ROLLEDBACK")                                   \
    X(kTextInstallSseError, "localID_INSTALL_SSEERROR")                                       \
    X(kTextSummaryDiskSpaceRequired, "localID_INSTALL_SUMMARY_DISKSPACEREQ")                  \
    X(kTextSummaryInfo, "localID_INSTALL_SUMMARY_INFO")                                       \
    X(kTextSummaryLocation, "localID_INSTALL_SUMMARY_LOCATION")                               \
    X(kTextSummaryPressNext, "localID_INSTALL_SUMMARY_PRESSNEXT")                             \
    X(kTextSummaryType, "localID_INSTALL_SUMMARY_TYPE")                                       \
    X(kTextInvalidFolder, "localID_INVALIDFOLDER")                                            \
    X(kTextLanguageString, "localID_LanguageString")                                          \
    X(kTextNext, "localID_NEXT")                                                              \
    X(kTextNotEnoughDiskSpaceCaption, "localID_NOTENOUGHDISKSPACECAP")                        \
    X(kTextNotEnoughDiskSpaceMessage, "localID_NOTENOUGHDISKSPACEMSG")                        \
    X(kTextNotInstalled, "localID_NOTINSTALLED")                                              \
    X(kTextQuitMessage, "localID_QUIT_MSG")                                                   \
    X(kTextReadme, "localID_README")                                                          \
    X(kTextReadmeFileName, "localID_ReadmeFileName")                                          \
    X(kTextSetupIsRunning, "localID_SETUPISRUNNING")                                          \
    X(kTextStartGame, "localID_STARTGAME")                                                    \
    X(kTextSelectLanguage, "localID_SelectLanguage")                                          \
    X(kTextUninstallError, "localID_UNINSTALL_ERROR")                                         \
    X(kTextWrongSku, "localID_WRONGSKU")                                                      \
    X(kTextPatchName, "localID_patchname")                                                    \
    X(kTextInstallLinkedFolder, "localID_INSTALL_LINKEDFOLDER")                               \
    X(kTextInstallRestoreFailed, "localID_INSTALL_RESTOREFAILED")                             \
    X(kTextInstallShortcutsFailed, "localID_INSTALL_SHORTCUTSFAILED")                         \
    X(kTextInstallRegistrationFailed, "localID_INSTALL_REGISTRATIONFAILED")                   \
    X(kTextInstallRestored, "localID_INSTALL_RESTORED")

// The keys as the program looks them up.
#define ORVANE_PROGRAM_TEXT_WIDE(name, key) constexpr wchar_t name[] = L"" key;
ORVANE_PROGRAM_TEXTS(ORVANE_PROGRAM_TEXT_WIDE)
#undef ORVANE_PROGRAM_TEXT_WIDE

// The same keys as 8-bit texts, in list order.
#define ORVANE_PROGRAM_TEXT_NARROW(name, key) key,
constexpr const char* kProgramTextKeys[] = {ORVANE_PROGRAM_TEXTS(ORVANE_PROGRAM_TEXT_NARROW)};
#undef ORVANE_PROGRAM_TEXT_NARROW
constexpr size_t kProgramTextKeyCount = sizeof(kProgramTextKeys) / sizeof(kProgramTextKeys[0]);

// The same keys as the program looks them up, in list order.
#define ORVANE_PROGRAM_TEXT_LISTED(name, key) name,
constexpr const wchar_t* kProgramTextWideKeys[] = {ORVANE_PROGRAM_TEXTS(ORVANE_PROGRAM_TEXT_LISTED)};
#undef ORVANE_PROGRAM_TEXT_LISTED

// How many values the program puts in place of "%s" (or "%S") in the texts
// that take any: the readme's file name, a file or a folder. "%%" is a
// percent sign there. Every text not listed here takes no value and is shown
// as written. The linter holds each language's text to this count.
struct ProgramTextValues {
    const wchar_t* key;
    int values;
};
constexpr ProgramTextValues kProgramTextValues[] = {
    {kTextEasyInstallInvalidFolder, 1},  // the installation folder
    {kTextInstallCrcError, 1},           // the readme's file name
    {kTextInstallFileError, 1},          // the missing file or volume
    {kTextInstallFileOpenError, 1},      // the archive
    {kTextInstallFileWriteError, 1},     // the file that cannot be written
    {kTextInstallMmxError, 1},           // the readme's file name
    {kTextInstallOsError, 1},            // the readme's file name
    {kTextInstallSseError, 1},           // the readme's file name
    {kTextReadme, 1},                    // the readme's file name
    {kTextInstallLinkedFolder, 1},       // the folder that is (or lies in) a link
    {kTextInstallRestoreFailed, 1},      // where the originals are kept, one a line
    {kTextInstallRestored, 1},           // the installation folder
};
constexpr size_t kProgramTextValuesCount =
    sizeof(kProgramTextValues) / sizeof(kProgramTextValues[0]);
