#include "config/Archives.h"

#include <cstdio>

#include "config/ArchiveCheck.h"
#include "config/SetupScript.h"
#include "res/ResourceIds.h"

FILESYSTEM* g_FileSysFs = nullptr;
FILESYSTEM* g_LocalFs = nullptr;
FILESYSTEM* g_ScreenshotsFs = nullptr;
FILESYSTEM* g_ScriptFs = nullptr;

HANDLE g_ArchiveCheckHold = nullptr;

namespace {

enum class Mount { kMounted, kMissing, kDamaged };

// When an archive's streams are read.
enum class Streams { kAtMount, kLater };

void NoteDamage(const ArchiveCheck& check, const WCHAR* type, ArchiveDamage* damage) {
    if (!damage || damage->found) return;
    damage->found = true;
    damage->verdict = check.verdict;
    swprintf(damage->archive, sizeof(damage->archive) / sizeof(damage->archive[0]), L"%ls", type);
    MultiByteToWideChar(CP_ACP, 0, check.entryName, -1, damage->entry,
                        int(sizeof(damage->entry) / sizeof(damage->entry[0])));
}

// The stream check left running by the mount: one archive, read on a
// thread of its own. The thread only reads the locked resource and writes
// its verdict here before it ends; the handle is its end.
struct LaterCheck {
    HANDLE thread = nullptr;
    HANDLE stop = nullptr;  // set: the thread ends at its next slice
    const void* bytes = nullptr;
    uint32_t size = 0;
    const WCHAR* type = nullptr;
    ArchiveCheck check;
};
LaterCheck g_Later;

bool GoOn(void*) {
    return WaitForSingleObject(g_Later.stop, 0) != WAIT_OBJECT_0;
}

DWORD WINAPI CheckStreamsLater(LPVOID) {
    if (g_ArchiveCheckHold) {
        HANDLE waits[] = {g_ArchiveCheckHold, g_Later.stop};
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    }
    g_Later.check = CheckArchiveStreams(g_Later.bytes, g_Later.size, GoOn, nullptr);
    return 0;
}

// Stops the thread of an earlier mount and forgets its verdict.
void EndLaterCheck() {
    if (g_Later.thread) {
        SetEvent(g_Later.stop);
        WaitForSingleObject(g_Later.thread, INFINITE);
        CloseHandle(g_Later.thread);
    }
    if (g_Later.stop) CloseHandle(g_Later.stop);
    g_Later = LaterCheck();
}

// Starts the thread; without one, the streams are read here and now.
void StartLaterCheck(const void* bytes, uint32_t size, const WCHAR* type) {
    g_Later.bytes = bytes;
    g_Later.size = size;
    g_Later.type = type;
    g_Later.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_Later.stop)
        g_Later.thread = CreateThread(nullptr, 0, CheckStreamsLater, nullptr, 0, nullptr);
    if (!g_Later.thread) g_Later.check = CheckArchiveStreams(bytes, size);
}

// A present archive is mounted only when its structure checks out, and,
// unless its streams are read later, its streams too: one that is damaged
// must never read as one that lacks the files, which the setup would then
// look for beside itself.
Mount MountOne(HINSTANCE instance, WORD id, const WCHAR* type, Streams streams, FILESYSTEM** fs,
               ArchiveDamage* damage) {
    *fs = nullptr;
    const void* bytes = nullptr;
    uint32_t size = 0;
    if (!LockResourceBytes(instance, MAKEINTRESOURCEW(id), type, &bytes, &size))
        return Mount::kMissing;
    ArchiveCheck check = CheckArchiveStructure(bytes, size);
    if (check.verdict == ArchiveVerdict::kSound && check.recorded && streams == Streams::kAtMount)
        check = CheckArchiveStreams(bytes, size);
    if (check.verdict != ArchiveVerdict::kSound) {
        NoteDamage(check, type, damage);
        return Mount::kDamaged;
    }
    *fs = CreateMemFileSystem(bytes, size);
    if (!*fs) return Mount::kMissing;
    if (check.recorded && streams == Streams::kLater) StartLaterCheck(bytes, size, type);
    return Mount::kMounted;
}

}  // namespace

bool MountArchives(HINSTANCE instance, ArchiveDamage* damage) {
    if (damage) *damage = ArchiveDamage();
    EndLaterCheck();
    // All four are tried, so each global says what was found. The payload's
    // streams are all of its size and read only for the copy: they are
    // checked meanwhile, so that the first page does not wait for them.
    // The small archives are read for the first pages, and checked whole.
    Mount results[] = {
        MountOne(instance, IDR_FILESYS, L"FILESYS", Streams::kLater, &g_FileSysFs, damage),
        MountOne(instance, IDR_LOCAL, L"LOCAL", Streams::kAtMount, &g_LocalFs, damage),
        MountOne(instance, IDR_SCREENSHOTS, L"SCREENSHOTS", Streams::kAtMount, &g_ScreenshotsFs,
                 damage),
        MountOne(instance, IDR_SCRIPT, L"SCRIPT", Streams::kAtMount, &g_ScriptFs, damage),
    };
    bool mounted = true;
    for (Mount result : results)
        if (result != Mount::kMounted) mounted = false;
    if (mounted && LoadSetupScript(g_RequiredScriptValues)) return true;
    EndLaterCheck();
    return false;
}

bool WaitForArchiveCheck(ArchiveDamage* damage) {
    if (damage) *damage = ArchiveDamage();
    if (g_Later.thread) {
        // Messages sent to this thread's windows (another program reading a
        // text, say) are answered meanwhile; input waits in the queue.
        for (;;) {
            const DWORD result =
                MsgWaitForMultipleObjects(1, &g_Later.thread, FALSE, INFINITE, QS_SENDMESSAGE);
            if (result == WAIT_OBJECT_0 || result == WAIT_FAILED) break;
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        CloseHandle(g_Later.thread);
        g_Later.thread = nullptr;
    }
    if (g_Later.check.stopped) return false;
    if (g_Later.check.verdict == ArchiveVerdict::kSound) return true;
    NoteDamage(g_Later.check, g_Later.type, damage);
    return false;
}

bool IsArchiveCheckRunning() {
    return g_Later.thread && WaitForSingleObject(g_Later.thread, 0) == WAIT_TIMEOUT;
}

void EndArchiveCheck() {
    EndLaterCheck();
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
