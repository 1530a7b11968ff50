// resource_compare A.exe B.exe: the four payload resources of both programs
// are there in one language each and are equal byte for byte.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// A resource's key within a program: a type given by name and an integer id.
struct Payload {
    const wchar_t* type;
    WORD id;
};
const Payload kPayload[] = {
    {L"FILESYS", 107}, {L"LOCAL", 115}, {L"SCREENSHOTS", 116}, {L"SCRIPT", 117}};

// Called once per language of a resource. param points to two WORDs: the count so far and the
// language seen last, which is the language when the count is 1.
BOOL CALLBACK CountLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
    WORD* found = reinterpret_cast<WORD*>(param);
    ++found[0];
    found[1] = language;
    // TRUE continues the enumeration; stopping early would hide a second language.
    return TRUE;
}

// On success data points into the loaded module, so the module must stay loaded while it is read.
// When the language count is not 1, the outputs are left unset.
bool Load(HMODULE module, const Payload& p, const void** data, DWORD* size, WORD* language) {
    WORD found[2] = {0, 0};
    // The result is not checked: for a resource that is missing the callback does not run, and the
    // count of 0 is reported below.
    EnumResourceLanguagesW(module, p.type, MAKEINTRESOURCEW(p.id), CountLanguage,
                           reinterpret_cast<LONG_PTR>(found));
    if (found[0] != 1) {
        fprintf(stderr, "resource_compare: %ls %u in %u languages\n", p.type, p.id, found[0]);
        return false;
    }
    *language = found[1];
    HRSRC info = FindResourceExW(module, p.type, MAKEINTRESOURCEW(p.id), found[1]);
    HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
    *data = handle ? LockResource(handle) : nullptr;
    *size = info ? SizeofResource(module, info) : 0;
    return *data != nullptr;
}

}  // namespace

// Exits with 0 when the payloads are equal, 1 when they differ or something fails to load, and 2
// for wrong usage.
int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: resource_compare A.exe B.exe\n");
        return 2;
    }
    // Loaded as data, a program's code is not run and its imports are not resolved.
    HMODULE a = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HMODULE b = LoadLibraryExW(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!a || !b) {
        fprintf(stderr, "resource_compare: cannot load %ls\n", a ? argv[2] : argv[1]);
        return 1;
    }
    bool same = true;
    for (const Payload& p : kPayload) {
        const void *da, *db;
        DWORD sa, sb;
        WORD la, lb;
        // The outputs are used only when both calls succeed. A failure moves on to the next
        // resource, so one run reports them all.
        if (!Load(a, p, &da, &sa, &la) || !Load(b, p, &db, &sb, &lb)) {
            same = false;
            continue;
        }
        // Sizes are compared first, so memcmp does not read past the shorter resource.
        bool equal = la == lb && sa == sb && memcmp(da, db, sa) == 0;
        printf("%-11ls %3u  %10lu / %10lu bytes  language %04x / %04x  %s\n", p.type, p.id,
               static_cast<unsigned long>(sa), static_cast<unsigned long>(sb), la, lb,
               equal ? "same" : "DIFFERENT");
        same &= equal;
    }
    return same ? 0 : 1;
}
