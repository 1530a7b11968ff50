#include <windows.h>

#include "config/MemFileSystem.h"

FILESYSTEM* CreateResourceFileSystem(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC resource = FindResourceW(module, name, type);
    if (!resource) return nullptr;
    // The archive's own header cannot be trusted to bound it; the resource can.
    DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    if (!loaded) return nullptr;
    const void* bytes = LockResource(loaded);
    if (!bytes) return nullptr;
    return CreateMemFileSystem(bytes, size);
}
