// The cost of the roll-back list over many files: an archive of 50,000
// empty entries extracted (each one recorded before it is written), beside
// the same number of records alone and of bare file creations.
//   install_rollback_bench ARCHIVE
#include <windows.h>

#include <cstdio>
#include <string>

#include "PlanTestSupport.h"
#include "install/FileTransfer.h"
#include "install/Rollback.h"

namespace {

constexpr int kEntries = 50000;
constexpr int kFolders = 50;

double Seconds() {
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return double(now.QuadPart) / double(freq.QuadPart);
}

std::wstring EntryPath(const std::wstring& folder, int i) {
    wchar_t name[64];
    swprintf(name, 64, L"\\d%02d\\entry%d.dat", i % kFolders, i);
    return folder + name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: install_rollback_bench ARCHIVE\n");
        return 2;
    }
    const std::wstring archive = Widen(argv[1]);
    const std::wstring root = MakeScratchFolder(L"rollback-bench");

    // Recording and looking up alone, for files that do not exist.
    ClearRollbackList();
    double t0 = Seconds();
    for (int i = 0; i < kEntries; ++i)
        if (!AddRollbackTarget(EntryPath(root, i).c_str())) return 1;
    double t1 = Seconds();
    int found = 0;
    for (int i = 0; i < kEntries; ++i) found += IsRollbackTarget(EntryPath(root, i).c_str());
    double t2 = Seconds();
    if (found != kEntries) return 1;
    ClearRollbackList();
    fprintf(stderr, "record %d targets: %.3f s; look each up: %.3f s\n", kEntries, t1 - t0,
            t2 - t1);
    fflush(stderr);

    // Baseline: create and delete the same files bare.
    const std::wstring bare = root + L"\\bare";
    CreateDirectoryW(bare.c_str(), nullptr);
    for (int d = 0; d < kFolders; ++d) {
        wchar_t name[16];
        swprintf(name, 16, L"\\d%02d", d);
        CreateDirectoryW((bare + name).c_str(), nullptr);
    }
    double b0 = Seconds();
    for (int i = 0; i < kEntries; ++i) {
        HANDLE h = CreateFileW(EntryPath(bare, i).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return 1;
        CloseHandle(h);
    }
    double b1 = Seconds();
    fprintf(stderr, "baseline: create %d empty files bare: %.3f s\n", kEntries, b1 - b0);
    fflush(stderr);

    // The extraction, which records, tests and writes every entry.
    const std::wstring game = root + L"\\game\\";
    double e0 = Seconds();
    bool ok = ExtractArchive(archive.c_str(), game.c_str(), ArchiveCallback);
    double e1 = Seconds();
    size_t recorded = GetRollbackTargetCount();
    fprintf(stderr, "extract %u entries: %.3f s (%s)\n", unsigned(recorded), e1 - e0,
            ok ? "ok" : "FAILED");
    fflush(stderr);
    double r0 = Seconds();
    RollBackInstalledFiles();
    double r1 = Seconds();
    fprintf(stderr, "roll back %u entries: %.3f s\n", unsigned(recorded), r1 - r0);
    fflush(stderr);
    RemoveTree(root);
    return ok && recorded == size_t(kEntries) ? 0 : 1;
}
