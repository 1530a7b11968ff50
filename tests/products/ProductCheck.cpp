// Mounts the four archives linked into this executable and checks each
// against the product folder it was built from: every file there is in the
// archive, byte for byte, and nothing else is; SCRIPT keeps the given order.
//   product_check <product folder> [script,script,...]
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/MemFileSystem.h"

namespace {

// Also the size of both compare buffers, so a read of this many bytes fills a buffer exactly.
constexpr DWORD kChunk = 1 << 20;  // the installer's read size

// The type string serves twice: it is the resource type to mount and the name of the subfolder of
// the product folder that the archive is compared with.
struct Archive {
    const wchar_t* type;
    WORD id;
};
const Archive kArchives[] = {
    {L"FILESYS", 107}, {L"LOCAL", 115}, {L"SCREENSHOTS", 116}, {L"SCRIPT", 117}};

std::wstring Widen(const char* text, UINT codePage) {
    wchar_t wide[1024];
    // The length of -1 makes the call convert the terminating null too, so at most 1023 characters
    // fit. Longer text or a failed conversion gives an empty string.
    if (!MultiByteToWideChar(codePage, 0, text, -1, wide, 1024)) return std::wstring();
    return wide;
}

std::string Narrow(const std::wstring& text) {
    char out[2048];
    if (!WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out, sizeof(out), nullptr, nullptr))
        return "?";
    return out;
}

// Returns false so that a caller can report and fail in one statement, as in "return Fail(...)" or
// "ok = Fail(...)".
bool Fail(const std::wstring& what) {
    fprintf(stderr, "product_check: %s\n", Narrow(what).c_str());
    return false;
}

double Seconds(LARGE_INTEGER from) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// Lists the plain files directly in the folder, without going into subfolders. A folder that
// cannot be searched gives an empty list.
std::vector<std::wstring> HostFiles(const std::wstring& dir, bool script) {
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // order.txt lies in the host folder but is not expected in the archive; counting it would
        // make the file counts differ by one.
        if (script && lstrcmpiW(found.cFileName, L"order.txt") == 0) continue;
        files.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return files;
}

// Reads the entry and the host file side by side in 1 MiB chunks.
bool SameContent(FILESYSTEM* fs, const std::wstring& name, const std::wstring& hostPath,
                 std::vector<char>& a, std::vector<char>& b, unsigned long long& bytes) {
    FSFILE* file = fs->OpenFile(name.c_str());
    if (!file) return Fail(L"cannot open " + name);
    HANDLE host = CreateFileW(hostPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (host == INVALID_HANDLE_VALUE) {
        // Only the archive entry is open at this point, so it alone is closed before the early
        // return.
        file->Close();
        return Fail(L"cannot open " + hostPath);
    }
    LARGE_INTEGER hostSize;
    bool ok = GetFileSizeEx(host, &hostSize) && hostSize.QuadPart == file->GetSize();
    if (!ok) Fail(L"size differs: " + name);
    unsigned long long total = 0;
    // A full chunk means there may be more, and a short one ends the loop. A file of 2.5 MiB takes
    // reads of 1, 1 and 0.5 MiB; one of exactly 1 MiB takes a second read that gets 0 bytes on
    // both sides.
    while (ok) {
        DWORD want = kChunk, got = 0;
        DWORD n = file->Read(a.data(), want);
        ok = ReadFile(host, b.data(), want, &got, nullptr) && n == got &&
             memcmp(a.data(), b.data(), n) == 0;
        if (!ok) Fail(L"content differs: " + name);
        total += n;
        if (n < want) break;
    }
    if (ok && total != file->GetSize()) ok = Fail(L"short read: " + name);
    bytes += total;
    CloseHandle(host);
    file->Close();
    return ok;
}

// The order is null for an archive whose sequence is not checked. A mismatch is reported and the
// check goes on, so one run shows every differing file; only a failed mount returns early.
bool CheckArchive(const Archive& archive, const std::wstring& product,
                  const std::vector<std::wstring>* order) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    FILESYSTEM* fs = CreateResourceFileSystem(GetModuleHandleW(nullptr),
                                              MAKEINTRESOURCEW(archive.id), archive.type);
    if (!fs) return Fail(std::wstring(L"cannot mount ") + archive.type);
    double mountSeconds = Seconds(start);

    bool script = lstrcmpW(archive.type, L"SCRIPT") == 0;
    std::wstring dir = product + L"\\" + archive.type;
    std::vector<std::wstring> names;
    // The empty cursor starts the search. FindFile leaves each name it finds in the buffer, and
    // the next call continues from that name, so the loop must not alter it.
    char cursor[kSfxiNameSize] = {};
    while (fs->FindFile("*", cursor)) names.push_back(Widen(cursor, CP_ACP));

    // Equal counts, together with every archive name opening on the host side below, show that
    // neither side has a file the other lacks.
    bool ok = names.size() == HostFiles(dir, script).size();
    if (!ok) Fail(std::wstring(L"file count differs in ") + archive.type);
    if (ok && order && *order != names) ok = Fail(L"SCRIPT is not in the given order");

    // Both buffers are allocated once here and reused for every file of the archive.
    std::vector<char> a(kChunk), b(kChunk);
    unsigned long long bytes = 0;
    QueryPerformanceCounter(&start);
    for (const std::wstring& name : names) {
        if (!SameContent(fs, name, dir + L"\\" + name, a, b, bytes)) ok = false;
    }
    double readSeconds = Seconds(start);
    printf("%-11s %3u files %10.1f MiB  mount %.3f s  read %.2f s\n", Narrow(archive.type).c_str(),
           static_cast<unsigned>(names.size()), bytes / 1048576.0, mountSeconds, readSeconds);
    fs->Release();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: product_check <product folder> [script,script,...]\n");
        return 2;
    }
    std::wstring product = Widen(argv[1], CP_ACP);
    std::vector<std::wstring> order;
    if (argc > 2) {
        std::wstring list = Widen(argv[2], CP_ACP);
        // For "a,b" the size is 3: start 0 gives "a", start 2 finds no comma and gives "b", and
        // start 4 ends the loop. Because start may equal the size, a trailing comma adds an empty
        // last name.
        for (size_t start = 0, comma; start <= list.size(); start = comma + 1) {
            comma = list.find(L',', start);
            if (comma == std::wstring::npos) comma = list.size();
            order.push_back(list.substr(start, comma - start));
        }
    }

    bool ok = true;
    for (const Archive& archive : kArchives) {
        bool script = lstrcmpW(archive.type, L"SCRIPT") == 0;
        if (!CheckArchive(archive, product, script && argc > 2 ? &order : nullptr)) ok = false;
    }
    // Sections on page boundaries in the file let Wine map the payload and
    // page it in as it is read; any other alignment makes it read the whole
    // image before the program starts.
    const BYTE* image = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    // The module handle is the address at which the image is mapped, so the headers can be read
    // straight from memory.
    const IMAGE_NT_HEADERS* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    if (headers->OptionalHeader.FileAlignment != 4096)
        ok = Fail(L"sections are not page-aligned in the file");
    // A resource that is not there mounts nothing.
    if (CreateResourceFileSystem(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(108), L"FILESYS") ||
        CreateResourceFileSystem(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(107), L"LOCAL"))
        ok = Fail(L"a missing resource mounted");
    puts(ok ? "product_check: all archives read back identical" : "product_check: FAILED");
    // Exit code 1 means that a check failed; 2 is kept for a wrong command line.
    return ok ? 0 : 1;
}
