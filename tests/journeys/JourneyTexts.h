// The sample product's texts as a person reads them in each language (the
// string tables with the product's names filled in), to compare what the
// windows show.
#pragma once

#include <windows.h>

struct LanguageTexts {
    const char* name;
    LANGID id;               // as the setup script gives it
    const wchar_t* caption;  // the host's and every message box's caption
    const wchar_t* next;
    const wchar_t* agree;
    const wchar_t* info1;
    const wchar_t* quit;
    const wchar_t* installEnd;
    const wchar_t* fileError;  // "%s": the file
    const wchar_t* crcError;   // with the readme's name filled in
    const wchar_t* play;       // the game's shortcut's description
    const wchar_t* safeMode;   // the second link's name
    const wchar_t* readMe;     // the readme link's name
    const wchar_t* readmeFile;
    const wchar_t* website;  // the internet shortcut's name
    const wchar_t* support;
    const wchar_t* saveGame;  // the file type's description
    // The refusals of the start-up checks.
    const wchar_t* setupRunning;
    const wchar_t* gameRunning;
    const wchar_t* osError;  // with the readme's name filled in
    const wchar_t* notInstalled;
    const wchar_t* alreadyPatched;
    const wchar_t* wrongSku;
    // The failures of the copy, and the line after each once rolled back.
    const wchar_t* fileWriteError;  // "%s": the file
    const wchar_t* discFull;
    const wchar_t* rolledBack;
    // The failures after the commit: the files stay, the step is undone.
    const wchar_t* shortcutsFailed;
    const wchar_t* registrationFailed;
    // The start of a run after one that was cut off: "%s", the folder.
    const wchar_t* restored;
};

const LanguageTexts& EnglishTexts();
const LanguageTexts& GermanTexts();
const LanguageTexts& JapaneseTexts();
// The texts of the language the setup picks from the user's settings.
const LanguageTexts& TextsForUserLanguage();
