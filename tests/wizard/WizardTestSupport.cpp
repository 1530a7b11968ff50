#include "WizardTestSupport.h"

#include <cstdio>

#include "UiDriver.h"
#include "services/Registry.h"
#include "services/Win32Handles.h"

// A const at namespace scope is normally private to its source file; the extern declaration in the
// header is what lets other files link to this one.
const wchar_t kWizardProductKey[] = L"Software\\Orvane Wizard Studio\\Wizard Game";

namespace {

void SetString(HKEY key, const wchar_t* name, const wchar_t* value) {
    // The size is in bytes and includes the closing null: GOLD takes (4 + 1) * 2 = 10.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   DWORD((wcslen(value) + 1) * sizeof(wchar_t)));
}

void SetDword(HKEY key, const wchar_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace

void RemoveInstalledProduct() {
    // Deletes the company key, one level above the product's, so nothing of either remains.
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"Software\\Orvane Wizard Studio");
}

void SetInstalledProduct(const InstalledProduct& product) {
    RemoveInstalledProduct();
    // The old key is already gone here, so this alone produces the case of a product that is not
    // installed.
    if (!product.key) return;
    win::RegKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, kWizardProductKey) != ERROR_SUCCESS) return;
    if (product.installPath) SetString(key, L"InstallPath", product.installPath);
    if (product.hasVersion) SetDword(key, L"Version", product.version);
    if (product.sku) SetString(key, L"SKUType", product.sku);
    if (product.hasLanguage) SetDword(key, L"Language", product.language);
}

Page PageOf(HWND page) {
    if (!page) return Page::kNone;
    struct Marker {
        int id;
        Page page;
    } markers[] = {{1087, Page::kLanguage}, {1041, Page::kLicense}, {1020, Page::kInfo},
                   {1097, Page::kPath},     {1072, Page::kSummary}, {1013, Page::kCopy},
                   {1019, Page::kFinish}};
    // The first marker found decides. GetDlgItem looks only at direct children, so the control
    // must sit on the page itself.
    for (const Marker& m : markers)
        if (GetDlgItem(page, m.id)) return m.page;
    return Page::kNone;
}

const char* PageName(Page page) {
    // Indexed by the enum value, so the order must match Page: kLicense is 2 and gives "licence".
    // A new page needs its name at the same position.
    static const char* names[] = {"none", "language", "licence", "info",
                                  "path", "summary",  "copy",    "finish"};
    return names[int(page)];
}

WizardRun::WizardRun(const std::wstring& args, const std::wstring& program) {
    static int runs = 0;
    WCHAR temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    report_ = std::wstring(temp) + L"orvane-wizard-report-" +
              std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++runs) + L".txt";
    DeleteFileW(report_.c_str());
    started_ = child_.Start(program.empty() ? TestProgramFolder() + L"wizard_child.exe" : program,
                            args + L" \"--report=" + report_ + L"\"");
    watcher_.reset(new MessageBoxWatcher(child_.Pid()));
}

WizardRun::~WizardRun() {
    DWORD code = 0;
    // The watcher is stopped only after this wait, so a box still open can be answered and the
    // child can end. The report goes last, once the child is done with it.
    child_.Wait(10000, &code);
    watcher_->Stop();
    DeleteFileW(report_.c_str());
}

HWND WizardRun::WaitForHost(DWORD timeoutMs) {
    ui::WaitUntil(
        [&] {
            for (HWND top : ui::TopWindows(child_.Pid()))
                if (ui::ClassName(top) == L"#32770" && GetDlgItem(top, 1007) &&
                    GetDlgItem(top, 1009)) {
                    host_ = top;
                    return true;
                }
            return false;
        },
        timeoutMs);
    if (!host_) {
        // A box that came up instead of the host often tells why the wait failed, so its text goes
        // into the test output.
        for (const SeenBox& box : watcher_->Seen())
            fprintf(stderr, "box while waiting for the host: %ls / %ls\n", box.caption.c_str(),
                    box.text.c_str());
    }
    return host_;
}

HWND WizardRun::Button(int id) const {
    // Null until WaitForHost has found the host.
    return host_ ? GetDlgItem(host_, id) : nullptr;
}

HWND WizardRun::CurrentPage() const {
    return host_ ? ui::FindChildDialog(host_) : nullptr;
}

bool WizardRun::WaitForPage(Page page, DWORD timeoutMs) {
    // Shown only once its WM_INITDIALOG has set its texts: a page found
    // while it is being made still has empty controls.
    return ui::WaitUntil(
        [&] {
            HWND current = CurrentPage();
            return current && IsWindowVisible(current) && CurrentPageKind() == page;
        },
        timeoutMs);
}

bool WizardRun::WaitForExit(DWORD timeoutMs, DWORD* exitCode) {
    return child_.Wait(timeoutMs, exitCode);
}

std::map<std::string, std::string> WizardRun::Report() const {
    std::map<std::string, std::string> values;
    std::string text = ReadFileBytes(report_);
    if (text == "<missing>") return values;
    size_t pos = 0;
    while (pos < text.size()) {
        // Splits at spaces and line ends: "aborted=0 startgame=0\r\n" gives two entries, and the
        // empty piece between \r and \n has no equals sign and is dropped. Only the first equals
        // sign divides, and a repeated key keeps its last value.
        size_t end = text.find_first_of(" \r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(pos, end - pos);
        size_t eq = pair.find('=');
        if (eq != std::string::npos) values[pair.substr(0, eq)] = pair.substr(eq + 1);
        pos = end + 1;
    }
    return values;
}

namespace {
void List(const std::wstring& root, const std::wstring& relative,
          std::map<std::wstring, std::string>* files) {
    WIN32_FIND_DATAW data;
    std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = data.cFileName;
        // Following these two entries would make the recursion endless.
        if (name == L"." || name == L"..") continue;
        std::wstring rel = relative.empty() ? name : relative + L"\\" + name;
        // A folder gets an entry of its own, marked by the trailing backslash, so an empty folder
        // left behind also shows as a difference.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            (*files)[rel + L"\\"] = "";
            List(root, rel, files);
        } else {
            (*files)[rel] = ReadFileBytes(root + L"\\" + rel);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}
}  // namespace

std::map<std::wstring, std::string> ListFiles(const std::wstring& root) {
    std::map<std::wstring, std::string> files;
    List(root, L"", &files);
    return files;
}

std::string Narrow(const std::wstring& text) {
    // The length -1 makes n count the closing null: "abc" gives 4, and the resize below cuts the
    // result back to 3. If the conversion fails, n is 0, the second call writes nothing, and the
    // result is empty.
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    out.resize(strlen(out.c_str()));
    return out;
}
