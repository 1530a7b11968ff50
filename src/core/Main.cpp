// The program's entry point: restricts where DLLs come from, mounts the
// archives, reads the language list and the command line, runs the setup.
#include <windows.h>

#include <cwchar>

#include "config/Archives.h"
#include "config/Languages.h"
#include "config/SetupScript.h"
#include "core/CommandLine.h"
#include "core/SetupDriver.h"
#include "services/SystemLibrary.h"

namespace {

constexpr int kOwnFileNameChars = 261;  // 260 characters and the terminator
constexpr int kArchiveDamageChars = 1024;

// Libraries that system DLLs load later by bare name on a path of their own
// (uxtheme's delay load of msimg32, when it first draws): Wine then searches
// the program's folder even after SetDefaultDllDirectories, and so does any
// system that lacks it. Loaded here from the system folder, those loads find
// them in memory.
const WCHAR* const kPreloaded[] = {L"msimg32.dll"};

// A copy run as "<name>.tmp" removes itself at the next restart.
void ScheduleRemovalOfTemporaryCopy() {
    WCHAR name[kOwnFileNameChars];
    const DWORD length = GetModuleFileNameW(nullptr, name, kOwnFileNameChars);
    // A name cut to the buffer is not the file's name.
    if (length == 0 || length >= static_cast<DWORD>(kOwnFileNameChars)) return;
    if (length >= 4 && _wcsicmp(name + length - 4, L".tmp") == 0)
        MoveFileExW(name, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// In English: the string tables are what failed.
void DescribeMissingProgramText(const MissingProgramText& missing, WCHAR* text, int capacity) {
    const char* language = GetLanguageName(missing.languageId);
    WCHAR name[64] = L"";
    if (language) MultiByteToWideChar(CP_ACP, 0, language, -1, name, 64);
    name[63] = 0;
    swprintf(text, capacity,
             L"This setup program is damaged and cannot be used: the text \"%ls\" %ls for the "
             L"language \"%ls\".\n\nNothing was changed. Please obtain a new copy of the setup "
             L"program.",
             missing.key,
             missing.state == LocalTextState::kUnreadable ? L"cannot be read" : L"is missing",
             name);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // First, before any library is loaded by name (src/core/SystemImports.cpp
    // loads shell32 and COM at their first use).
    RestrictDllSearch();
    for (const WCHAR* name : kPreloaded) LoadSystemLibrary(name);
    ScheduleRemovalOfTemporaryCopy();
    ArchiveDamage damage;
    if (!MountArchives(instance, &damage)) {
        // Before any page: a damaged archive is never taken for one that
        // lacks the files. A missing one ends silently, as it always has.
        if (damage.found) {
            WCHAR text[kArchiveDamageChars];
            DescribeArchiveDamage(damage, text, kArchiveDamageChars);
            MessageBoxW(nullptr, text, L"Error!", MB_OK | MB_ICONERROR);
        }
        return -1;
    }
    // The payload's stream check may still run at every way out below.
    struct ArchiveCheckEnd {
        ~ArchiveCheckEnd() { EndArchiveCheck(); }
    } checkEnd;
    if (!LoadLanguageList(GetScriptRoot())) return -1;
    // Every text the program shows must exist in each language it offers,
    // before anything is shown: a missing one would appear as a bracketed
    // key on a page or a button.
    MissingProgramText missing;
    if (FindMissingProgramText(&missing)) {
        WCHAR text[kArchiveDamageChars];
        DescribeMissingProgramText(missing, text, kArchiveDamageChars);
        MessageBoxW(nullptr, text, L"Error!", MB_OK | MB_ICONERROR);
        return -1;
    }

    ArgumentList args;
    SplitCommandLine(GetCommandLineW(), &args);
    const LanguageRequest request = FindLanguageOption(args, GetLanguageCount(), GetLanguageIdAt);
    RunSetup(instance, request.given, request.id);
    CoUninitialize();
    return 0;
}
