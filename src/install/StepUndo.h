// What one step after the commit (the links, the registration) makes, noted
// just before it is made, so that a failure of that step takes back exactly
// that: new files and folders removed, overwritten files rewritten, new keys
// deleted, changed values put back. Notes are taken only while a step is
// open; the install thread opens one per step.
#pragma once

#include <windows.h>

void BeginStepUndo();
// Forgets the open step's notes: it succeeded.
void EndStepUndo();
// Takes back what the open step made, newest first, and closes it.
void UndoStep();

// Before path is written: a new file is removed again, an existing one
// (up to a size a link or a small text has) gets its bytes back.
void NoteFileWrite(const WCHAR* path);
// Before a folder tree is made: the folders that did not exist are removed
// again when they are empty.
void NoteFolderTree(const WCHAR* path);
// Before a key is created under root: a key (or its first missing
// ancestor) that did not exist is deleted again, with everything below it.
void NoteRegistryKey(HKEY root, const WCHAR* path);
// Before a value is set in the key at path: its old type and data, or its
// absence, are put back.
void NoteRegistryValue(HKEY root, const WCHAR* path, const WCHAR* name);
