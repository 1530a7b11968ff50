// Where a File entry's data comes from and where it goes. The plan sizes
// the source, the transfer copies it to the target, and the removal must
// find exactly what the copy wrote: all three use these.
#pragma once

#include <windows.h>

#include <cstdint>

class FILESYSTEM;
namespace vorn {
class XMLTreeNode;
}

// Full target paths and their folders, terminator included.
constexpr int kFileTargetPathChars = 1024;
// Source, Target and TargetPath values, and a target's file name.
constexpr int kFileEntryNameChars = 260;

struct FileTarget {
    WCHAR folder[kFileTargetPathChars];  // without a trailing backslash
    WCHAR name[kFileEntryNameChars];
    WCHAR path[kFileTargetPathChars];  // folder\name
};

// Source as the script gives it (not expanded), cut to kFileEntryNameChars.
void ReadFileSource(const vorn::XMLTreeNode* entry, WCHAR (&source)[kFileEntryNameChars]);

// The target of a File entry for the given installation folder: Target
// (expanded; Source when empty), its folder part completed, when it has no
// drive, first with TargetPath and then with the installation folder.
// False when the full path does not fit kFileTargetPathChars: a cut path
// would name another file, so there is no target at all.
bool ResolveFileTarget(const vorn::XMLTreeNode* entry, const WCHAR* installFolder,
                       FileTarget* target);

// Size of a disc file (the low 32 bits, as the plan counts it); false when
// it does not open for reading.
bool MeasureDiscFile(const WCHAR* path, uint64_t* size);

// Size of a source: the packed file of fs when fs (may be null) holds it,
// else the disc file.
bool MeasureSourceFile(FILESYSTEM* fs, const WCHAR* source, uint64_t* size);
