// The file-system layer over resource archives: list entries by wildcard,
// open one by name (through an index made at mount) and inflate it piece by
// piece straight from the archive
// memory. The archive is never copied and never inflated as a whole.
#pragma once

#include <cstdint>

#include "config/AnsiText.h"
#include "config/SfxiFormat.h"

class FSFILE {
public:
    // Inflates up to size further bytes into buffer; returns how many came out.
    // A damaged entry never reads back whole: the read that would have
    // completed it returns fewer bytes than asked, later reads return 0.
    virtual uint32_t Read(void* buffer, uint32_t size) = 0;
    // The uncompressed size from the entry's record; costs no inflation.
    virtual uint32_t GetSize() = 0;
    // After GetSize() bytes were read: whether the entry's data ended exactly
    // there, its checksum verified. An entry of size 0 is never read, so this
    // is where its stream is finished and checked.
    virtual bool IsWhole() = 0;
    // Ends the inflate stream and frees the object.
    virtual void Close() = 0;

protected:
    ~FSFILE() = default;  // destroyed only through Close
};

class FILESYSTEM {
public:
    // nameBuffer (kSfxiNameSize bytes) is the cursor and the result: empty to
    // start, holding the last name found to continue.
    virtual bool FindFile(const char* pattern, char* nameBuffer) = 0;
    // Opens an entry by its full name, ASCII case ignored; null when absent.
    virtual FSFILE* OpenFile(const FSWCHAR* name) = 0;
    // The uncompressed size of the entry OpenFile would open, read from its
    // record without opening it; false when OpenFile would give null. The
    // sizes of a whole pass are asked at start and before the copy, once per
    // entry, where an open allocates and readies a stream for nothing.
    virtual bool GetEntrySize(const FSWCHAR* name, uint32_t* size) {
        FSFILE* file = OpenFile(name);
        if (!file) return false;
        *size = file->GetSize();
        file->Close();
        return true;
    }
    virtual void Release() = 0;

protected:
    ~FILESYSTEM() = default;  // destroyed only through Release
};

// Mounts the archive at the given address; size is how many bytes lie there
// (the resource's size), and nothing past it or past the header's total size
// is ever read. Bytes that do not start with the magic give an empty file
// system. Null only when the allocation fails. The memory is not owned and
// must outlive the file system and its open files.
FILESYSTEM* CreateMemFileSystem(const void* archive, uint32_t size);

// Tests a name against a FindFile pattern. Both are split at their last "."
// and compared byte by byte with case; only as far as the shorter base, and
// the pattern's extension only as a prefix, which is why "*.xml" also takes
// "a.xmlx" and names without a dot.
bool MatchArchivePattern(const char* pattern, const char* name, uint32_t nameLength);

#ifdef _WIN32
#include <windows.h>
// Mounts the resource of the given name and type in module; null when it is
// missing, cannot be loaded or locked, or the allocation fails.
FILESYSTEM* CreateResourceFileSystem(HMODULE module, LPCWSTR name, LPCWSTR type);
// The bytes of that resource, locked for the module's life; false when it
// is missing or cannot be loaded or locked.
bool LockResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type, const void** bytes,
                       uint32_t* size);
#endif
