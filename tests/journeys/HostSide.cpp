/*
 * Runs shell commands from a Windows process and converts text and paths between the two sides.
 * StartUnixCommand wraps a command so that its output and exit code land in two temporary files;
 * FinishUnixCommand polls for the exit code file, then reads the output and deletes both.
 * Screenshots and the link reader go through RunUnixCommand, which joins the two steps.
 */
#include "HostSide.h"

#include <windows.h>

#include <cstdio>
#include <vector>

std::string Utf8(const std::wstring& text) {
    // With length -1 the count includes the terminating null: "ab" gives n = 3 and a string of 2,
    // and an empty text gives n = 1, which skips the second call.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &out[0], n);
    return out;
}

std::string UnixPath(const std::wstring& path) {
    typedef char*(CDECL * UnixNameFn)(const WCHAR*);
    // Looked up at run time because only Wine's kernel32 exports it; on Windows itself the lookup
    // gives null and the result is empty.
    auto fn = reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return std::string();
    char* unix = fn(path.c_str());
    if (!unix) return std::string();
    std::string out = unix;
    // Wine allocates the name on the process heap and leaves the freeing to its caller.
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

std::wstring DosPath(const std::string& unix) {
    typedef WCHAR*(CDECL * DosNameFn)(const char*);
    auto fn = reinterpret_cast<DosNameFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!fn) return std::wstring();
    WCHAR* dos = fn(unix.c_str());
    if (!dos) return std::wstring();
    std::wstring out = dos;
    HeapFree(GetProcessHeap(), 0, dos);
    return out;
}

namespace {

// False means the file could not be opened, while an empty file gives true; FinishUnixCommand
// relies on this to wait for the exit code file.
bool ReadWholeFile(const std::wstring& path, std::string* out) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return false;
    out->clear();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out->append(buf, n);
    fclose(f);
    return true;
}

std::string TempUnixFolder() {
    WCHAR temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns the size it needs when the buffer is too small, so a large n is a
    // failure too.
    if (n == 0 || n >= MAX_PATH) return "/tmp";
    std::string unix = UnixPath(temp);
    while (!unix.empty() && unix.back() == '/') unix.pop_back();
    return unix.empty() ? "/tmp" : unix;
}

}  // namespace

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // A quote cannot stand inside single quotes, so the text is closed, an escaped quote added
        // and the text opened again: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool StartUnixCommand(const std::string& command, UnixCommand* started) {
    // With the process id, the counter keeps the file names of commands that overlap apart.
    static LONG counter = 0;
    char tag[64];
    snprintf(tag, sizeof(tag), "/orvane-unix-%lu-%ld", GetCurrentProcessId(),
             InterlockedIncrement(&counter));
    std::string base = TempUnixFolder() + tag;
    std::string outFile = base + ".out", rcFile = base + ".rc";
    // The exit code goes to a file of its own, renamed into place last, so
    // that its arrival means the whole command has ended.
    std::string script = "( " + command + " ) >" + ShellQuote(outFile) + " 2>&1; echo $? >" +
                         ShellQuote(rcFile + ".part") + "; mv " + ShellQuote(rcFile + ".part") +
                         " " + ShellQuote(rcFile);
    // Wine splits this line the Windows way: a double quote or backslash in
    // the script would end or change the argument.
    if (script.find_first_of("\"\\") != std::string::npos) return false;
    std::wstring line = L"/bin/sh -c \"" + Wide(script) + L"\"";
    // CreateProcessW may write into its command line, so it gets a writable copy with its own
    // terminator.
    std::vector<WCHAR> buf(line.begin(), line.end());
    buf.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    // The handles of a Unix child stand for nothing that can be waited on.
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    started->rcFile = DosPath(rcFile);
    started->outFile = DosPath(outFile);
    // Only says that the shell was started; a command that fails shows up in FinishUnixCommand.
    return true;
}

bool FinishUnixCommand(const UnixCommand& started, unsigned timeoutMs, std::string* out) {
    std::string rc;
    DWORD start = GetTickCount();
    while (!ReadWholeFile(started.rcFile, &rc)) {
        // The unsigned difference stays right when the tick count wraps to zero. After a timeout
        // both files stay, as the command may still be running.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
    if (out) ReadWholeFile(started.outFile, out);
    DeleteFileW(started.rcFile.c_str());
    DeleteFileW(started.outFile.c_str());
    return atoi(rc.c_str()) == 0;
}

bool RunUnixCommand(const std::string& command, unsigned timeoutMs, std::string* out) {
    UnixCommand started;
    return StartUnixCommand(command, &started) && FinishUnixCommand(started, timeoutMs, out);
}

std::string ShotFolder() {
    WCHAR path[MAX_PATH];
    DWORD len = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (len == 0 || len >= MAX_PATH) return std::string();
    std::wstring s(path, len);
    // C:\t\run.exe gives C:\t\shots.
    s = s.substr(0, s.find_last_of(L"\\/") + 1) + L"shots";
    CreateDirectoryW(s.c_str(), nullptr);
    return UnixPath(s);
}

bool SaveScreenshot(const std::string& name) {
    std::string folder = ShotFolder();
    if (folder.empty()) return false;
    std::string file = folder + "/" + name + ".png";
    // The picture is renamed only after import succeeds, so the final name never holds a
    // half-written one. The temporary name still ends in .png, from which import takes the format.
    return RunUnixCommand("import -window root " + ShellQuote(file + ".part.png") + " && mv " +
                              ShellQuote(file + ".part.png") + " " + ShellQuote(file),
                          20000);
}

std::map<std::string, std::string> ReadLinkWithLnkinfo(const std::wstring& link) {
    std::map<std::string, std::string> fields;
    std::string unix = UnixPath(link), out;
    if (unix.empty() || !RunUnixCommand("lnkinfo " + ShellQuote(unix), 20000, &out)) return fields;
    // Lines of the form "<blanks>Label<blanks>: value".
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        // Splits at the first colon followed by a blank, so "  Local path  : C:\a" gives the label
        // "Local path" and the value "C:\a"; the drive's colon has no blank after it. Of repeated
        // labels the first one wins.
        size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        size_t a = line.find_first_not_of(" \t");
        std::string label = line.substr(a, colon - a);
        while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.pop_back();
        if (!label.empty() && !fields.count(label)) fields[label] = line.substr(colon + 2);
    }
    return fields;
}
