#include "install/StepUndo.h"

#include <cwchar>
#include <new>

#include "services/Registry.h"
#include "services/Win32Handles.h"

namespace {

// A file larger than this is no link or small text this step writes; it is
// left as it is rather than held in memory.
constexpr DWORD kMaxKeptFileBytes = 1u << 20;
// More than any step's links and keys; a note past it is not taken.
constexpr size_t kMaxStepNotes = 512;
constexpr size_t kStepPathChars = 1024;  // a noted path, terminator included
constexpr size_t kStepNameChars = 256;   // a noted value name, terminator included

enum class Kind { kNewFile, kOldFile, kNewFolder, kNewKey, kOldValue, kNewValue };

struct Note {
    Kind kind;
    HKEY root;
    WCHAR path[kStepPathChars];
    WCHAR name[kStepNameChars];  // empty: the key's default value
    DWORD type;
    BYTE* data;  // owned; the old file's or value's bytes
    DWORD size;
};

bool g_StepOpen = false;
Note* g_Notes = nullptr;  // kMaxStepNotes, made on the first note
size_t g_NoteCount = 0;

// The next free note with kind and path set, or null when none is left or
// the path does not fit (a cut path would name something else).
Note* Take(Kind kind, const WCHAR* path, size_t length) {
    if (!g_StepOpen || length >= kStepPathChars) return nullptr;
    if (!g_Notes) g_Notes = new (std::nothrow) Note[kMaxStepNotes];
    if (!g_Notes || g_NoteCount == kMaxStepNotes) return nullptr;
    Note* note = &g_Notes[g_NoteCount++];
    note->kind = kind;
    note->root = nullptr;
    wmemcpy(note->path, path, length);
    note->path[length] = 0;
    note->name[0] = 0;
    note->type = 0;
    note->data = nullptr;
    note->size = 0;
    return note;
}

void Forget() {
    for (size_t i = 0; i < g_NoteCount; ++i) delete[] g_Notes[i].data;
    g_NoteCount = 0;
}

// The file's bytes into note; false when it cannot be read or is too big.
bool ReadWhole(const WCHAR* path, Note* note) {
    win::Handle file(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.IsValid()) return false;
    DWORD high = 0, size = GetFileSize(file, &high);
    if (size == INVALID_FILE_SIZE || high != 0 || size > kMaxKeptFileBytes) return false;
    note->data = size ? new (std::nothrow) BYTE[size] : nullptr;
    if (size && !note->data) return false;
    DWORD got = 0;
    note->size = size;
    return size == 0 || (ReadFile(file, note->data, size, &got, nullptr) && got == size);
}

bool KeyExists(HKEY root, const WCHAR* path) {
    win::RegKey key;
    return key.Open(root, path) == ERROR_SUCCESS;
}

}  // namespace

void BeginStepUndo() {
    EndStepUndo();
    g_StepOpen = true;
}

void EndStepUndo() {
    g_StepOpen = false;
    Forget();
}

void UndoStep() {
    g_StepOpen = false;
    for (size_t i = g_NoteCount; i > 0; --i) {
        const Note& n = g_Notes[i - 1];
        switch (n.kind) {
            case Kind::kNewFile:
                DeleteFileW(n.path);
                break;
            case Kind::kOldFile: {
                win::Handle file(
                    CreateFileW(n.path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
                DWORD wrote = 0;
                if (file.IsValid() && n.size) WriteFile(file, n.data, n.size, &wrote, nullptr);
                break;
            }
            case Kind::kNewFolder:
                // Only what stayed empty: the step's own files are gone by now.
                RemoveDirectoryW(n.path);
                break;
            case Kind::kNewKey:
                DeleteRegistryTree(n.root, n.path);
                break;
            case Kind::kOldValue:
            case Kind::kNewValue: {
                win::RegKey key;
                if (key.Open(n.root, n.path, KEY_SET_VALUE) != ERROR_SUCCESS) break;
                const WCHAR* name = n.name[0] ? n.name : nullptr;
                if (n.kind == Kind::kNewValue)
                    key.DeleteValue(name);
                else
                    key.SetRaw(name, n.type, n.data, n.size);
                break;
            }
        }
    }
    Forget();
}

void NoteFileWrite(const WCHAR* path) {
    if (!g_StepOpen || !path) return;
    const bool exists = GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
    Note* note = Take(exists ? Kind::kOldFile : Kind::kNewFile, path, wcslen(path));
    // An old file that cannot be kept is left out: it is not deleted either.
    if (note && exists && !ReadWhole(path, note)) {
        delete[] note->data;
        --g_NoteCount;
    }
}

void NoteFolderTree(const WCHAR* path) {
    if (!g_StepOpen || !path) return;
    // Each missing folder on the way down, outermost first, so that the
    // undo (newest first) removes the innermost first.
    const size_t length = wcslen(path);
    WCHAR prefix[kStepPathChars];
    if (length >= kStepPathChars) return;
    for (size_t at = 1; at <= length; ++at) {
        if (at < length && path[at] != L'\\' && path[at] != L'/') continue;
        if (at == 2 && path[1] == L':') continue;  // the drive itself
        wmemcpy(prefix, path, at);
        prefix[at] = 0;
        if (GetFileAttributesW(prefix) == INVALID_FILE_ATTRIBUTES) Take(Kind::kNewFolder, prefix, at);
    }
}

void NoteRegistryKey(HKEY root, const WCHAR* path) {
    if (!g_StepOpen || !path) return;
    const size_t length = wcslen(path);
    WCHAR prefix[kStepPathChars];
    if (length >= kStepPathChars) return;
    for (size_t at = 1; at <= length; ++at) {
        if (at < length && path[at] != L'\\') continue;
        wmemcpy(prefix, path, at);
        prefix[at] = 0;
        if (KeyExists(root, prefix)) continue;
        // The first missing ancestor goes with everything below it.
        if (Note* note = Take(Kind::kNewKey, prefix, at)) note->root = root;
        return;
    }
}

void NoteRegistryValue(HKEY root, const WCHAR* path, const WCHAR* name) {
    if (!g_StepOpen || !path) return;
    if (name && wcslen(name) >= kStepNameChars) return;
    Note* note = Take(Kind::kNewValue, path, wcslen(path));
    if (!note) return;
    note->root = root;
    if (name) wcscpy(note->name, name);
    win::RegKey key;
    if (key.Open(root, path, KEY_QUERY_VALUE) != ERROR_SUCCESS) return;
    DWORD type = 0, bytes = 0;
    if (key.QueryRaw(name, &type, nullptr, &bytes) != ERROR_SUCCESS) return;
    note->data = bytes ? new (std::nothrow) BYTE[bytes] : nullptr;
    if (bytes && !note->data) return;
    if (key.QueryRaw(name, &type, note->data, &bytes) == ERROR_SUCCESS) {
        note->kind = Kind::kOldValue;
        note->type = type;
        note->size = bytes;
    }
}
