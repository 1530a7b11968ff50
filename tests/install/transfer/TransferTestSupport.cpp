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
    if (!WriteFileBytes(scriptFile, script)) return run;
    std::wstring args = L"\"" + scriptFile + L"\" \"" + install + L"\" \"" + currentFolder + L"\"";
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
