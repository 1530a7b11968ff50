// What a completed patch leaves on the machine, checked against the sample
// product itself: file contents by hash, registry values with their types,
// links through lnkinfo.
#pragma once

#include "Journey.h"
#include "JourneyTexts.h"
#include "MachineState.h"

struct PatchExpectation {
    const LanguageTexts* texts;
    bool mediaCenter = false;
    bool japaneseEdition = false;
};

// Adds GoogleTest failures for everything that differs.
void ExpectPatchInstalled(const PatchExpectation& e);

// The soundtrack as rar x extracts it: name -> SHA-256.
std::map<std::wstring, std::string> MusicAsRarExtractsIt();

// The machine a quit must leave: the installed folder, the product's keys.
struct MachineSnapshot {
    std::wstring root;  // the install folder taken
    FolderSnapshot folder;
    RegistrySnapshot product, uninstall, saveGameType, extension, mediaCenterFolder;
};
MachineSnapshot TakeMachineSnapshot(const std::wstring& installFolder = sample::kInstallFolder);
void ExpectMachineUnchanged(const MachineSnapshot& before);
