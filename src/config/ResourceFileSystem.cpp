#include <windows.h>

#include "config/MemFileSystem.h"

bool LockResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type, const void** bytes,
                       uint32_t* size) {
    HRSRC resource = FindResourceW(module, name, type);
    if (!resource) return false;
    // The archive's own header cannot be trusted to bound it; the resource can.
    *size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    if (!loaded) return false;
    *bytes = LockResource(loaded);
    return *bytes != nullptr;
}

FILESYSTEM* CreateResourceFileSystem(HMODULE module, LPCWSTR name, LPCWSTR type) {
    const void* bytes = nullptr;
    uint32_t size = 0;
    if (!LockResourceBytes(module, name, type, &bytes, &size)) return nullptr;
    return CreateMemFileSystem(bytes, size);
}
