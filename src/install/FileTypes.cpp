// File types: the extension's class, its description, icon and open
// command, and optionally the shell's rich saved-game preview handlers.
#include <cstring>

#include "config/ScriptReaders.h"
#include "config/Variables.h"
#include "install/Registration.h"
#include "install/StepUndo.h"
#include "services/FormatBounded.h"
#include "services/Win32Handles.h"
#include "vornXML/XMLTree.h"

namespace {

// Every key and value RegisterFileType may write, noted before it writes any.
void NoteFileTypeKeys(const WCHAR* extension, const WCHAR* regkeyName, bool richGameHeader,
                      bool openCommand) {
    WCHAR path[kRegistrationPathChars];
    NoteRegistryKey(HKEY_CLASSES_ROOT, extension);
    NoteRegistryValue(HKEY_CLASSES_ROOT, extension, nullptr);
    if (richGameHeader &&
        FormatBounded(path, kRegistrationPathChars, L"%s\\%s", extension, kThumbnailExtensionKey)) {
        NoteRegistryKey(HKEY_CLASSES_ROOT, path);
        NoteRegistryValue(HKEY_CLASSES_ROOT, path, nullptr);
    }
    NoteRegistryKey(HKEY_CLASSES_ROOT, regkeyName);
    NoteRegistryValue(HKEY_CLASSES_ROOT, regkeyName, nullptr);
    NoteRegistryValue(HKEY_CLASSES_ROOT, regkeyName, L"PreviewTitle");
    NoteRegistryValue(HKEY_CLASSES_ROOT, regkeyName, L"PreviewDetails");
    if (FormatBounded(path, kRegistrationPathChars, L"%s\\DefaultIcon", regkeyName)) {
        NoteRegistryKey(HKEY_CLASSES_ROOT, path);
        NoteRegistryValue(HKEY_CLASSES_ROOT, path, nullptr);
    }
    if (richGameHeader && FormatBounded(path, kRegistrationPathChars, L"%s\\%s",
                                        kPropertyHandlersKeyPath, extension)) {
        NoteRegistryKey(HKEY_LOCAL_MACHINE, path);
        NoteRegistryValue(HKEY_LOCAL_MACHINE, path, nullptr);
    }
    if (openCommand &&
        FormatBounded(path, kRegistrationPathChars, L"%s\\Shell\\Open\\Command", regkeyName)) {
        NoteRegistryKey(HKEY_CLASSES_ROOT, path);
        NoteRegistryValue(HKEY_CLASSES_ROOT, path, nullptr);
    }
}

}  // namespace

bool RegisterFileType(const WCHAR* extension, const WCHAR* description, const WCHAR* regkeyName,
                      const WCHAR* openCommand, const WCHAR* openArguments, const WCHAR* iconFile,
                      int iconId, bool richGameHeader) {
    bool result = true;
    NoteFileTypeKeys(extension, regkeyName, richGameHeader, openCommand != nullptr);

    win::RegKey extensionKey;
    if (RegCreateKeyW(HKEY_CLASSES_ROOT, extension, extensionKey.Receive()) == ERROR_SUCCESS) {
        if (extensionKey.SetString(nullptr, regkeyName) != ERROR_SUCCESS) result = false;
        if (richGameHeader) {
            win::RegKey thumbnail;
            if (RegCreateKeyExW(extensionKey, kThumbnailExtensionKey, 0, nullptr, 0, KEY_WRITE,
                                nullptr, thumbnail.Receive(), nullptr) != ERROR_SUCCESS ||
                thumbnail.SetString(nullptr, kRichGameThumbnailHandler) != ERROR_SUCCESS)
                result = false;
        }
    } else {
        result = false;
    }

    win::RegKey classKey;
    if (RegCreateKeyW(HKEY_CLASSES_ROOT, regkeyName, classKey.Receive()) == ERROR_SUCCESS) {
        if (classKey.SetString(nullptr, description) != ERROR_SUCCESS) result = false;
        if (iconFile && iconId != 0) {
            WCHAR icon[kRegistrationPathChars];
            win::RegKey iconKey;
            if (!FormatBounded(icon, kRegistrationPathChars, L"%s,-%d", iconFile, iconId) ||
                RegCreateKeyW(classKey, L"DefaultIcon", iconKey.Receive()) != ERROR_SUCCESS ||
                iconKey.SetString(nullptr, icon) != ERROR_SUCCESS)
                result = false;
        }
        if (richGameHeader &&
            (classKey.SetString(L"PreviewTitle", kRichGamePreviewTitle) != ERROR_SUCCESS ||
             classKey.SetString(L"PreviewDetails", kRichGamePreviewDetails) != ERROR_SUCCESS))
            result = false;
    } else {
        result = false;
    }

    if (richGameHeader) {
        WCHAR path[kPropertyHandlerPathChars];
        win::RegKey handlerKey;
        if (!FormatBounded(path, kPropertyHandlerPathChars, L"%s\\%s", kPropertyHandlersKeyPath,
                           extension) ||
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE, nullptr,
                            handlerKey.Receive(), nullptr) != ERROR_SUCCESS ||
            handlerKey.SetString(nullptr, kRichGamePropertyHandler) != ERROR_SUCCESS)
            result = false;
    }

    if (openCommand) {
        WCHAR path[kRegistrationPathChars];
        win::RegKey commandKey;
        if (!FormatBounded(path, kRegistrationPathChars, L"%s\\Shell\\Open\\Command", regkeyName) ||
            RegCreateKeyW(HKEY_CLASSES_ROOT, path, commandKey.Receive()) != ERROR_SUCCESS)
            return false;
        WCHAR command[kRegistrationPathChars];
        if (!FormatBounded(command, kRegistrationPathChars, L"%s %s", openCommand, openArguments) ||
            commandKey.SetString(nullptr, command) != ERROR_SUCCESS)
            result = false;
    }
    return result;
}

bool ProcessFileTypes(const vorn::XMLTreeNode* element) {
    bool result = true;
    if (!element) return result;
    for (uint32_t i = 0; i < element->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* entry = element->GetChild(i);
        if (strcmp(entry->GetName(), "FileType") != 0) continue;
        const char* rawExtension = ReadText(entry, "Extension");
        // The raw text is tested before expansion, so the dot must stand literally in the script;
        // an extension that begins with a variable is rejected.
        if (!rawExtension || rawExtension[0] != '.' || !ReadText(entry, "Description") ||
            !ReadText(entry, "RegkeyName")) {
            result = false;
            continue;
        }
        int iconId = ReadNumber(entry, "IconID", 0);
        OwnedWideString iconFile, openCommand, openArguments, regkeyName, description, extension;
        // The two flags turn an absent text into a null pointer, which makes RegisterFileType
        // leave out that part.
        bool hasIconFile = ReadExpandedText(entry, "IconFile", &iconFile);
        bool hasOpenCommand = ReadExpandedText(entry, "OpenCommand", &openCommand);
        ReadExpandedText(entry, "OpenArguments", &openArguments);
        ReadExpandedText(entry, "RegkeyName", &regkeyName);
        ReadExpandedText(entry, "Description", &description);
        ReadExpandedText(entry, "Extension", &extension);
        if (!RegisterFileType(extension.Get(), description.Get(), regkeyName.Get(),
                              hasOpenCommand ? openCommand.Get() : nullptr, openArguments.Get(),
                              hasIconFile ? iconFile.Get() : nullptr, iconId,
                              ReadFlag(entry, "RichGameHeader")))
            result = false;
    }
    return result;
}
