// Running the wizard child and finding its windows: the installed product's
// registry key, the host and its current page.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MessageBoxWatcher.h"
#include "ScratchFiles.h"

// The test product's key under HKEY_LOCAL_MACHINE.
extern const wchar_t kWizardProductKey[];

struct InstalledProduct {
    bool key = true;
    const wchar_t* installPath = nullptr;  // null: no value
    bool hasVersion = true;
    DWORD version = 0x0100;
    const wchar_t* sku = L"GOLD";  // null: no value
    bool hasLanguage = false;
    DWORD language = 0;
};

// Writes the key as described (a missing key when !key).
void SetInstalledProduct(const InstalledProduct& product);
void RemoveInstalledProduct();

// Pages, by a control only that page has.
enum class Page { kNone, kLanguage, kLicense, kInfo, kPath, kSummary, kCopy, kFinish };
Page PageOf(HWND page);
const char* PageName(Page page);

// One run of wizard_child.exe with a message-box watcher on it.
class WizardRun {
public:
    // program: another copy of the child (a damaged one, say).
    explicit WizardRun(const std::wstring& args, const std::wstring& program = L"");
    ~WizardRun();

    bool Started() const { return started_; }
    DWORD Pid() const { return child_.Pid(); }
    MessageBoxWatcher& Boxes() { return *watcher_; }

    // The host once visible (null on timeout).
    HWND WaitForHost(DWORD timeoutMs = 20000);
    HWND Host() const { return host_; }
    HWND Button(int id) const;
    HWND CurrentPage() const;
    Page CurrentPageKind() const { return PageOf(CurrentPage()); }
    bool WaitForPage(Page page, DWORD timeoutMs = 10000);

    // Waits for the end; false on timeout (the child is then ended).
    bool WaitForExit(DWORD timeoutMs, DWORD* exitCode);
    // "key=value" pairs of the child's report (empty without one).
    std::map<std::string, std::string> Report() const;

private:
    ChildProcess child_;
    std::unique_ptr<MessageBoxWatcher> watcher_;
    std::wstring report_;
    HWND host_ = nullptr;
    bool started_ = false;
};

// Every file below root with its bytes, by relative path.
std::map<std::wstring, std::string> ListFiles(const std::wstring& root);
std::string Narrow(const std::wstring& text);  // ANSI code page
