// Removing installed files again when an installation is rolled back: the
// handler of the Files pass in remove mode.
#pragma once

#include <windows.h>

namespace vorn {
class XMLTreeNode;
}

// Full paths handed to the delete, terminator included.
constexpr int kRemovePathChars = 1024;
// Folders of Remove entries, expanded in place in a buffer of this size.
constexpr int kRemoveFolderChars = MAX_PATH;

// Deletes the File targets of one Files element (restricted: only those
// this run wrote, from the roll-back list) and the matches of its Remove
// patterns, with the folders that became empty as the entries say. Nothing
// is reported; the result is always true.
bool RemoveFiles(const vorn::XMLTreeNode* files, const WCHAR* installFolder, bool restricted);
