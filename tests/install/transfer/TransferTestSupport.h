// Runs the transfer child and collects the boxes it showed.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "MessageBoxWatcher.h"

struct ChildRun {
    bool ended = false;
    DWORD exitCode = 0;
    std::vector<SeenBox> boxes;
};

// Writes script beside the install folder's parent, runs the Files pass of
// it in the child (answering every box with OK) and waits for its end.
ChildRun RunTransferChild(const std::string& script, const std::wstring& install,
                          const std::wstring& currentFolder, const std::wstring& disk = L"");

// The fixtures folder that run-with-fixtures.sh made.
std::wstring FixturesFolder();

// Every file below root with its bytes, by path relative to root; folders
// as "name\" with no bytes.
std::map<std::string, std::string> ListTree(const std::wstring& root);

// Whether a backup folder (".orvbak-..." of any run) lies in folder.
bool HasBackupFolder(const std::wstring& folder);

// Whether the file opens for reading and writing with no sharing at all,
// that is, nothing else holds it open.
bool OpensExclusively(const std::wstring& path);
