// Mounts the archives of a packed test product in place of the executable's
// own resources, so that one test program can load many products.
#pragma once

#include <string>

#include "config/MemFileSystem.h"

class MountedProduct {
public:
    // Mounts FILESYS, LOCAL, SCREENSHOTS and SCRIPT of the product as
    // g_FileSysFs, g_LocalFs, g_ScreenshotsFs and g_ScriptFs.
    explicit MountedProduct(const char* name);
    ~MountedProduct();
    MountedProduct(const MountedProduct&) = delete;
    MountedProduct& operator=(const MountedProduct&) = delete;

    bool Mounted() const { return mounted_; }

private:
    struct Archive {
        std::string bytes;
        FILESYSTEM* fs = nullptr;
    };
    Archive archives_[4];
    bool mounted_ = false;
};

// Unloads any earlier script, mounts nothing: loads the mounted product's
// script with the required values and its language list. False when either
// fails (the loader's boxes are then open to a watcher).
bool LoadMountedScript();
