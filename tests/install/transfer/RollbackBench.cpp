// The cost of the roll-back list over many files: an archive of 50,000
// empty entries extracted (each one recorded before it is written), beside
// the same number of records alone and of bare file creations; the Files
// pass copying 20,000 small disc files, beside bare copies of them. Then
// the journal's cost: 20,000 files in an installation folder, half of them
// replacing one, recorded and written and committed, without a journal,
// with the journal and every target listed ahead (a File pass), and with
// the journal and no target listed ahead (as archive entries are).
//   install_rollback_bench ARCHIVE
#include <windows.h>

#include <cstdio>
#include <string>

#include "PlanTestSupport.h"
#include "config/InstallPath.h"
#include "install/FileTransfer.h"
#include "install/Rollback.h"
#include "vornXML/XMLTree.h"

namespace {

constexpr int kEntries = 50000;
constexpr int kFolders = 50;
constexpr int kJournalFiles = 20000;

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

// Writes count files into home (the first half replacing files made
// beforehand), each recorded first, then commits; seconds, and journal
// writes made.
double WriteAndCommit(const std::wstring& home, int count, bool journal, bool listAhead,
                      size_t* writes) {
    RemoveTree(home);
    CreateDirectoryW(home.c_str(), nullptr);
    for (int d = 0; d < kFolders; ++d) {
        wchar_t name[16];
        swprintf(name, 16, L"\\d%02d", d);
        CreateDirectoryW((home + name).c_str(), nullptr);
    }
    for (int i = 0; i < count / 2; ++i) WriteFileBytes(EntryPath(home, i), "1.0");
    ClearRollbackList();
    const size_t before = GetJournalWriteCount();
    double t0 = Seconds();
    if (journal) SetRollbackHome(home.c_str());
    if (listAhead) {
        for (int i = 0; i < count; ++i) ListRollbackTarget(EntryPath(home, i).c_str());
        WriteRollbackJournal();
    }
    for (int i = 0; i < count; ++i) {
        if (!AddRollbackTarget(EntryPath(home, i).c_str())) return -1;
        HANDLE h = CreateFileW(EntryPath(home, i).c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return -1;
        DWORD wrote = 0;
        WriteFile(h, "1.2 of the file", 15, &wrote, nullptr);
        CloseHandle(h);
    }
    CommitRollback();
    double t1 = Seconds();
    *writes = GetJournalWriteCount() - before;
    ClearRollbackList();
    return t1 - t0;
}

constexpr int kSmallFiles = 20000;

// "\dNN\smallN.dat": 50 folders, as the archive's.
std::wstring SmallName(int i) {
    wchar_t name[64];
    swprintf(name, 64, L"\\d%02d\\small%d.dat", i % kFolders, i);
    return name;
}

bool CopyBare(const std::wstring& from, const std::wstring& to) {
    HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    char buffer[16384];
    DWORD got = 0, written = 0;
    bool ok = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE &&
              ReadFile(in, buffer, sizeof buffer, &got, nullptr) &&
              WriteFile(out, buffer, got, &written, nullptr) && written == got;
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    return ok;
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
    ClearRollbackList();

    // The Files pass over 20,000 disc files of 1-16 KiB, each its own
    // File entry, beside a bare CreateFileW and WriteFile of each.
    const std::wstring sources = root + L"\\sources";
    CreateDirectoryW(sources.c_str(), nullptr);
    std::string files;
    uint64_t bytes = 0;
    for (int i = 0; i < kSmallFiles; ++i) {
        const std::wstring name = SmallName(i);
        const size_t size = 1024 + size_t(i % 16) * 1024;
        if (i < kFolders) CreateDirectoryW((sources + name.substr(0, 4)).c_str(), nullptr);
        if (!WriteFileBytes(sources + name, MakeBytes(size, unsigned(i)))) return 1;
        bytes += size;
        files += "<File Source=\"" + Narrow(sources + name) + "\" Target=\"" +
                 Narrow(name.substr(1)) + "\"/>";
    }
    vorn::XMLTreeNode* script = UseScript("<OrvaneSetup><Install NumDisks=\"1\"><Files>" + files +
                                          "</Files></Install></OrvaneSetup>");
    if (!script) return 1;
    const std::wstring copied = root + L"\\copied";
    CreateDirectoryW(copied.c_str(), nullptr);
    wcscpy(g_InstallPath, copied.c_str());
    g_BytesDone = 0;
    double c0 = Seconds();
    bool copiedOk = InstallFiles(script->FindChild("Install")->GetChild(0), nullptr, nullptr);
    double c1 = Seconds();
    CommitRollback();
    const std::wstring bareCopies = root + L"\\bare-copies";
    CreateDirectoryW(bareCopies.c_str(), nullptr);
    for (int d = 0; d < kFolders; ++d)
        CreateDirectoryW((bareCopies + SmallName(d).substr(0, 4)).c_str(), nullptr);
    double k0 = Seconds();
    for (int i = 0; i < kSmallFiles; ++i) {
        if (!CopyBare(sources + SmallName(i), bareCopies + SmallName(i))) return 1;
    }
    double k1 = Seconds();
    fprintf(stderr,
            "Files pass of %d files (%.1f MiB): %.3f s (%s); bare copies: %.3f s; pass / bare "
            "%.2f\n",
            kSmallFiles, double(bytes) / 1048576.0, c1 - c0, copiedOk ? "ok" : "FAILED", k1 - k0,
            (c1 - c0) / (k1 - k0));
    fflush(stderr);

    const std::wstring home = root + L"\\home";
    struct JournalCase {
        const char* what;
        int count;
        bool journal, listAhead;
    };
    const JournalCase cases[] = {
        {"no journal", kJournalFiles, false, false},
        {"journal, listed ahead", kJournalFiles, true, true},
        // As an archive's entries: each costs a write of the whole journal.
        {"journal, none listed ahead", kJournalFiles / 20, true, false},
        {"journal, none listed ahead", kJournalFiles / 10, true, false},
    };
    bool journalOk = true;
    for (const JournalCase& c : cases) {
        size_t writes = 0;
        double seconds = WriteAndCommit(home, c.count, c.journal, c.listAhead, &writes);
        journalOk = journalOk && seconds >= 0;
        fprintf(stderr, "%d files, half replacing, %s: %.3f s, %u journal writes\n", c.count,
                c.what, seconds, unsigned(writes));
        fflush(stderr);
    }
    RemoveTree(root);
    return ok && copiedOk && journalOk && recorded == size_t(kEntries) ? 0 : 1;
}
