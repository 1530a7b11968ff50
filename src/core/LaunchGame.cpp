#include "core/LaunchGame.h"

#include <oleauto.h>
#include <taskschd.h>

#include <cwchar>

#include "config/InstallPath.h"
#include "config/SetupScript.h"
#include "services/WindowsVersion.h"
#include "services/Win32Handles.h"

namespace {

// Defined here so that nothing links against taskschd.dll, which is not a
// library Windows always takes from the system folder.
const CLSID kClsidTaskScheduler = {
    0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};

constexpr int kTaskStateReadings = 100;
constexpr DWORD kTaskStatePause = 100;  // ms between readings
const WCHAR kUsersGroupSid[] = L"S-1-5-32-545";

// A VARIANT cleared when it goes.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    // False when the text cannot be allocated; the variant stays empty.
    bool SetText(const WCHAR* text) {
        VariantClear(&v_);
        BSTR b = SysAllocString(text);
        if (!b) return false;
        v_.vt = VT_BSTR;
        v_.bstrVal = b;
        return true;
    }
    operator VARIANT() const { return v_; }

private:
    VARIANT v_;
};

// A BSTR freed when it goes.
class Bstr {
public:
    explicit Bstr(const WCHAR* text) : b_(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return b_; }
    bool IsValid() const { return b_ != nullptr; }

private:
    BSTR b_;
};

}  // namespace

bool BuildGamePath(WCHAR* buffer) {
    OwnedWideString exe = GetScriptValue("Install/GameExeName");
    const size_t folder = wcslen(g_InstallPath);
    if (folder + 1 + exe.Length() + 1 > static_cast<size_t>(kGamePathChars)) {
        buffer[0] = L'\0';
        return false;
    }
    wmemcpy(buffer, g_InstallPath, folder);
    buffer[folder] = L'\\';
    wmemcpy(buffer + folder + 1, exe.Get(), exe.Length() + 1);
    return true;
}

LaunchResult LaunchGameProcess(const WCHAR* gamePath, const WCHAR* workingFolder) {
    // A path passed unquoted with no program name is split at its spaces; with
    // spaces in the folder ("C:\Program Files\...") that can start
    // "C:\Program.exe". The program name is the full path, and the command
    // line repeats it in quotation marks.
    WCHAR commandLine[kGamePathChars + 2];
    const size_t length = wcslen(gamePath);
    if (length + 3 > static_cast<size_t>(kGamePathChars + 2)) return LaunchResult::kPathTooLong;
    commandLine[0] = L'"';
    wmemcpy(commandLine + 1, gamePath, length);
    commandLine[length + 1] = L'"';
    commandLine[length + 2] = L'\0';
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(gamePath, commandLine, nullptr, nullptr, FALSE, 0, nullptr, workingFolder,
                        &startup, &process))
        return LaunchResult::kFailed;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return LaunchResult::kStarted;
}

LaunchResult LaunchGameThroughTaskScheduler(const WCHAR* taskName, const WCHAR* gamePath,
                                            const WCHAR* workingFolder) {
    Bstr name(taskName), path(gamePath), folder(workingFolder), empty(L""), rootPath(L"\\");
    if (!name.IsValid() || !path.IsValid() || !folder.IsValid() || !empty.IsValid() ||
        !rootPath.IsValid())
        return LaunchResult::kFailed;

    win::ComPtr<ITaskService> service;
    if (FAILED(CoCreateInstance(kClsidTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(ITaskService), service.ReceiveVoid())))
        return LaunchResult::kFailed;
    Variant none;
    if (FAILED(service->Connect(none, none, none, none))) return LaunchResult::kFailed;
    win::ComPtr<ITaskFolder> root;
    if (FAILED(service->GetFolder(rootPath.Get(), root.Receive()))) return LaunchResult::kFailed;
    // A task left by an earlier run would make the registration a conflict.
    root->DeleteTask(name.Get(), 0);

    win::ComPtr<ITaskDefinition> definition;
    if (FAILED(service->NewTask(0, definition.Receive()))) return LaunchResult::kFailed;
    service.Release();
    {
        // The trigger keeps its defaults: the task starts when it is registered.
        win::ComPtr<ITriggerCollection> triggers;
        if (FAILED(definition->get_Triggers(triggers.Receive()))) return LaunchResult::kFailed;
        win::ComPtr<ITrigger> trigger;
        if (FAILED(triggers->Create(TASK_TRIGGER_REGISTRATION, trigger.Receive())))
            return LaunchResult::kFailed;
    }
    win::ComPtr<IExecAction> exec;
    {
        win::ComPtr<IActionCollection> actions;
        if (FAILED(definition->get_Actions(actions.Receive()))) return LaunchResult::kFailed;
        win::ComPtr<IAction> action;
        if (FAILED(actions->Create(TASK_ACTION_EXEC, action.Receive())))
            return LaunchResult::kFailed;
        actions.Release();
        if (FAILED(action->QueryInterface(__uuidof(IExecAction), exec.ReceiveVoid())))
            return LaunchResult::kFailed;
    }
    if (FAILED(exec->put_Path(path.Get())) || FAILED(exec->put_Arguments(empty.Get())) ||
        FAILED(exec->put_WorkingDirectory(folder.Get())))
        return LaunchResult::kFailed;

    Variant user, password, sddl;
    if (!user.SetText(kUsersGroupSid) || !sddl.SetText(L"")) return LaunchResult::kFailed;
    win::ComPtr<IRegisteredTask> task;
    if (FAILED(root->RegisterTaskDefinition(name.Get(), definition.Get(), TASK_CREATE, user,
                                            password, TASK_LOGON_GROUP, sddl, task.Receive())))
        return LaunchResult::kFailed;
    for (int i = 0; i < kTaskStateReadings; ++i) {
        TASK_STATE state = TASK_STATE_UNKNOWN;
        if (SUCCEEDED(task->get_State(&state)) && state == TASK_STATE_RUNNING) {
            root->DeleteTask(name.Get(), 0);
            return LaunchResult::kStarted;
        }
        Sleep(kTaskStatePause);
    }
    // Left registered; the next run deletes it before registering its own.
    return LaunchResult::kTaskNotRunning;
}

LaunchResult LaunchGame() {
    WCHAR path[kGamePathChars];
    if (!BuildGamePath(path)) return LaunchResult::kPathTooLong;
    if (IsVistaOrLater()) {
        OwnedWideString taskName = GetScriptValue("Install/DesktopShortcutName");
        return LaunchGameThroughTaskScheduler(taskName.Get(), path, g_InstallPath);
    }
    return LaunchGameProcess(path, g_InstallPath);
}
