// Starting the installed game once the wizard has ended, when the user asked
// for it on the finish page.
#pragma once

#include <windows.h>

// The game's path (installation folder, backslash, program name) and its
// terminator must fit this many characters; a longer path is not started,
// since a cut path names another file.
constexpr int kGamePathChars = 250;

enum class LaunchResult {
    kStarted,         // the process was created, or the task reached the running state
    kPathTooLong,     // not started
    kFailed,          // the process or the task could not be made; not started
    kTaskNotRunning,  // the task was registered but never ran within the wait
};

// Builds the game's path into a buffer of kGamePathChars. False, with an
// empty buffer, when it does not fit.
bool BuildGamePath(WCHAR* buffer);

// Before Vista: CreateProcessW. Vista and later: a Task Scheduler task for
// the built-in Users group, so that the game does not inherit the setup's
// administrator rights.
LaunchResult LaunchGame();

// The Task Scheduler procedure alone, with the task's name, the game's path
// and its working folder.
LaunchResult LaunchGameThroughTaskScheduler(const WCHAR* taskName, const WCHAR* gamePath,
                                            const WCHAR* workingFolder);
// CreateProcessW with the full path as the program, quoted on the command
// line, the working folder as the current directory.
LaunchResult LaunchGameProcess(const WCHAR* gamePath, const WCHAR* workingFolder);
