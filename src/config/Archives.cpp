#include "config/Archives.h"

#include <cstdio>

#include "config/ArchiveCheck.h"
#include "config/SetupScript.h"
#include "res/ResourceIds.h"

FILESYSTEM* g_FileSysFs = nullptr;
FILESYSTEM* g_LocalFs = nullptr;
FILESYSTEM* g_ScreenshotsFs = nullptr;
FILESYSTEM* g_ScriptFs = nullptr;

namespace {

enum class Mount { kMounted, kMissing, kDamaged };

// A present archive is mounted only when it checks out as a whole: one
// that is damaged must never read as one that lacks the files, which the
// setup would then look for beside itself.
Mount MountOne(HINSTANCE instance, WORD id, const WCHAR* type, FILESYSTEM** fs,
               ArchiveDamage* damage) {
    *fs = nullptr;
    const void* bytes = nullptr;
    uint32_t size = 0;
    if (!LockResourceBytes(instance, MAKEINTRESOURCEW(id), type, &bytes, &size))
        return Mount::kMissing;
    const ArchiveCheck check = CheckArchive(bytes, size);
    if (check.verdict != ArchiveVerdict::kSound) {
        if (damage && !damage->found) {
            damage->found = true;
            damage->verdict = check.verdict;
            swprintf(damage->archive, sizeof(damage->archive) / sizeof(damage->archive[0]),
                     L"%ls", type);
            MultiByteToWideChar(CP_ACP, 0, check.entryName, -1, damage->entry,
                                int(sizeof(damage->entry) / sizeof(damage->entry[0])));
        }
        return Mount::kDamaged;
    }
    *fs = CreateMemFileSystem(bytes, size);
    return *fs ? Mount::kMounted : Mount::kMissing;
}

}  // namespace

bool MountArchives(HINSTANCE instance, ArchiveDamage* damage) {
    if (damage) *damage = ArchiveDamage();
    // All four are tried, so each global says what was found.
    Mount results[] = {
        MountOne(instance, IDR_FILESYS, L"FILESYS", &g_FileSysFs, damage),
        MountOne(instance, IDR_LOCAL, L"LOCAL", &g_LocalFs, damage),
        MountOne(instance, IDR_SCREENSHOTS, L"SCREENSHOTS", &g_ScreenshotsFs, damage),
        MountOne(instance, IDR_SCRIPT, L"SCRIPT", &g_ScriptFs, damage),
    };
    for (Mount result : results)
        if (result != Mount::kMounted) return false;
    return LoadSetupScript(g_RequiredScriptValues);
}

void DescribeArchiveDamage(const ArchiveDamage& damage, WCHAR* text, size_t capacity) {
    // English only: the string tables may be the damaged part.
    WCHAR entry[kSfxiNameSize + 16] = L"";
    if (damage.entry[0])
        swprintf(entry, sizeof(entry) / sizeof(entry[0]), L" (entry \"%ls\")", damage.entry);
    WCHAR why[128];
    MultiByteToWideChar(CP_ACP, 0, DescribeArchiveVerdict(damage.verdict), -1, why, 128);
    swprintf(text, capacity,
             L"This setup program is damaged and cannot be used: its %ls archive does not "
             L"check out: %ls%ls.\n\nNothing was changed. Please obtain a new copy of the setup "
             L"program.",
             damage.archive, why, entry);
}
