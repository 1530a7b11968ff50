// Throughput of the Files pass copying the 256 MiB payload out of FILESYS,
// beside a bare inflate-and-write of the same entries into the same folder.
// Each is run three times, alternately; the best run of each is reported.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PlanTestSupport.h"
#include "config/Archives.h"
#include "install/FileTransfer.h"
#include "install/InstallPlan.h"
#include "install/Rollback.h"
#include "vornXML/XMLTree.h"

namespace {

// The bare copy, the script and Clear all count to this, so they cover the same names,
// payload00.bin to payload15.bin.
constexpr int kFiles = 16;

// The counter's zero point is arbitrary, so only the difference of two calls means anything.
double Seconds() {
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return double(now.QuadPart) / double(freq.QuadPart);
}

std::wstring Name(int i) {
    wchar_t name[32];
    swprintf(name, 32, L"payload%02d.bin", i);
    return name;
}

// What the pass does, without the script, the plan or the progress.
uint64_t BareInflateAndWrite(const std::wstring& folder) {
    std::vector<char> buffer(1 << 20);
    uint64_t total = 0;
    for (int i = 0; i < kFiles; ++i) {
        FSFILE* in = g_FileSysFs->OpenFile(Name(i).c_str());
        // Zero differs from the size main expects of a payload with bytes in it, so a missing
        // entry ends the benchmark there instead of giving a rate.
        if (!in) return 0;
        HANDLE out = CreateFileW((folder + L"\\" + Name(i)).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, 0, nullptr);
        uint32_t remaining = in->GetSize();
        while (remaining) {
            // The last piece is the remainder: an entry of 2.5 MiB goes through the 1 MiB buffer
            // as 1, 1 and 0.5 MiB.
            uint32_t n = remaining < buffer.size() ? remaining : uint32_t(buffer.size());
            // A short read leaves this entry's rest out of the total, which main then finds too
            // small.
            if (in->Read(buffer.data(), n) != n) break;
            DWORD written = 0;
            WriteFile(out, buffer.data(), n, &written, nullptr);
            remaining -= n;
            total += n;
        }
        CloseHandle(out);
        in->Close();
    }
    return total;
}

bool NoProgress(double) {
    return true;
}

// A name that is not there just makes DeleteFileW fail, which is ignored, so the first round can
// start on an empty folder.
void Clear(const std::wstring& folder) {
    for (int i = 0; i < kFiles; ++i) DeleteFileW((folder + L"\\" + Name(i)).c_str());
}

}  // namespace

int main() {
    if (!LoadTestProduct()) {
        printf("the payload did not mount\n");
        return 1;
    }
    std::string files;
    for (int i = 0; i < kFiles; ++i) files += "<File Source=\"" + Narrow(Name(i)) + "\"/>";
    vorn::XMLTreeNode* root = UseScript(
        "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/></InstallTypes>"
        "<Install NumDisks=\"1\"><Files>" +
        files + "</Files></Install></OrvaneSetup>");
    if (!root || !LoadInstallTypes(root)) return 1;
    const vorn::XMLTreeNode* section = root->FindChild("Install")->GetChild(0);
    const std::wstring folder = MakeScratchFolder(L"files-pass-bench");
    wcscpy(g_InstallPath, folder.c_str());
    const double mib = double(GetInstallTypeSize(0)) / 1048576.0;

    // Higher than any real run in seconds, so the first round always replaces both.
    double bestPass = 1e9, bestBare = 1e9;
    for (int round = 0; round < 3; ++round) {
        Clear(folder);
        double t0 = Seconds();
        uint64_t bare = BareInflateAndWrite(folder);
        double t1 = Seconds();
        // Checked after t1 is taken, so the comparison costs the bare copy no time.
        if (bare != GetInstallTypeSize(0)) {
            printf("bare copy wrote %llu bytes\n", (unsigned long long)bare);
            return 1;
        }
        bestBare = std::min(bestBare, t1 - t0);

        // Removes the bare copy's output, so that the pass creates its files as the bare copy did
        // and has none to replace. This and the two resets below come before t2 and stay out of
        // the measured time.
        Clear(folder);
        ClearRollbackList();
        g_BytesDone = 0;
        double t2 = Seconds();
        InstallFiles(section, g_FileSysFs, NoProgress);
        double t3 = Seconds();
        bestPass = std::min(bestPass, t3 - t2);
        printf("round %d: bare %.1f MiB/s, Files pass %.1f MiB/s\n", round + 1, mib / (t1 - t0),
               mib / (t3 - t2));
    }
    printf("payload %.0f MiB in %d files\n", mib, kFiles);
    printf("bare inflate-and-write: %.1f MiB/s (best of 3)\n", mib / bestBare);
    printf("Files pass:             %.1f MiB/s (best of 3)\n", mib / bestPass);
    // Rates are size over time and the size cancels out, so the times stand inverted: 2.0 s bare
    // against 2.5 s for the pass gives 0.800, short of the goal.
    printf("ratio Files pass / bare: %.3f (goal >= 0.95)\n", bestBare / bestPass);
    Clear(folder);
    DeleteRollbackBackups();
    RemoveTree(folder);
    return 0;
}
