/*
 * Drives transfer_child.exe on a script and inspects what its run leaves on disk. The script goes
 * into a fresh scratch folder, the child is started on it, and a watcher bound to its process id
 * answers its boxes until it ends. The remaining helpers read the file system afresh on each call
 * and keep no state.
 */
#include "TransferTestSupport.h"

#include <cstdlib>

#include "ChildProcess.h"
#include "PlanTestSupport.h"

ChildRun RunTransferChild(const std::string& script, const std::wstring& install,
                          const std::wstring& currentFolder, const std::wstring& disk) {
    ChildRun run;
    static int counter = 0;
    std::wstring scriptFile =
        MakeScratchFolder(L"child-script-" + std::to_wstring(++counter)) + L"\\script.xml";
    // A failure here or at Start returns ended as false and exitCode as 0, so check ended before
    // trusting the exit code.
    if (!WriteFileBytes(scriptFile, script)) return run;
    std::wstring args = L"\"" + scriptFile + L"\" \"" + install + L"\" \"" + currentFolder + L"\"";
    // A fourth argument makes the child select that disc and exit with 4 instead of running the
    // pass.
    if (!disk.empty()) args += L" " + disk;
    ChildProcess child;
    if (!child.Start(TestProgramFolder() + L"transfer_child.exe", args)) return run;
    MessageBoxWatcher watcher(child.Pid());
    watcher.SetFallback(IDOK);
    run.ended = child.Wait(120000, &run.exitCode);
    run.boxes = watcher.Seen();
    return run;
}

std::wstring FixturesFolder() {
    const char* value = getenv("ORVANE_FIXTURES");
    return value ? Widen(value) : std::wstring();
}

namespace {

// rel is empty or ends in a backslash, so "Data\" searches root\Data\* and yields keys such as
// "Data\a.txt".
void ListTree(const std::wstring& root, const std::wstring& rel,
              std::map<std::string, std::string>* out) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((root + L"\\" + rel + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = data.cFileName;
        // Following these two entries would recurse without end.
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            (*out)[Narrow(rel + name + L"\\")] = "";
            ListTree(root, rel + name + L"\\", out);
        } else {
            (*out)[Narrow(rel + name)] = ReadFileBytes(root + L"\\" + rel + name);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

}  // namespace

std::map<std::string, std::string> ListTree(const std::wstring& root) {
    std::map<std::string, std::string> out;
    ListTree(root, L"", &out);
    return out;
}

bool HasBackupFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\.orvbak*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

bool OpensExclusively(const std::wstring& path) {
    // Share mode 0 fails while another handle has the file open; a missing file also gives false.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}
