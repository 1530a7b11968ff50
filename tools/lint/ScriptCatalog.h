// The catalogue of the setup script format: every element the setup reads,
// where it may stand, how its name is compared, and its attributes with their
// types, defaults and meaning. One table, walked by the linter and written
// out as the script reference and the XML Schema (orvane-script-doc).
#pragma once

#include <cstdint>

enum class ValueType : uint8_t {
    kText,
    kExpanded,  // converted and expanded; may name "%local:" texts
    kInteger,   // decimal, or hexadecimal after "0x"
    kNumber,    // optional sign and decimal digits
    kBoolean,   // "true" or "false", any case
    kFlag,      // true only for "true"
    kPlatform,  // platform version
    kVersion,   // "major.minor"
};

enum class Need : uint8_t {
    kOptional,
    kAtLoad,  // the setup refuses to start without it (the required values)
    kEntry,   // the entry is refused without it
};

// What the setup does with a value that names a file.
enum class FileRole : uint8_t {
    kNone,
    kPicture,     // a page picture in FILESYS, shown by the picture control
    kBackground,  // a JPEG background candidate in FILESYS
    kPayload,     // a File's source: FILESYS, else a file on disc
};

struct AttributeInfo {
    const char* name;
    ValueType type;
    Need need;
    FileRole role;
    uint16_t maxBytes;  // 0: no limit of its own
    // For the script reference: the value the setup uses when the attribute
    // is absent (null: none), and what it does with the value.
    const char* defaultValue;
    const char* doc;
};

enum class ElementKind : uint8_t {
    kRoot,
    kVersion,
    kSetup,
    kBackgroundImages,
    kBackgroundImage,
    kLanguages,
    kLanguage,
    kInstallTypes,
    kInstallType,
    kInstall,
    kUninstall,
    kSku,
    kTypeCondition,
    kPlatform,
    kMediaCenter,
    kFiles,
    kFile,
    kArchive,
    kRemove,
    kShortcuts,
    kShortcut,
    kInternetShortcuts,
    kInternetShortcut,
    kFileTypes,
    kFileType,
    kMediaCenterLink,
    kApplication,
    kGameExplorerTasks,
    kCount,
};

enum class NameRule : uint8_t {
    kNoCase,  // ASCII case ignored
    kExact,   // spelled exactly
    kAny,     // any name (the children of BackgroundImages)
};

enum ElementFlags : uint8_t {
    kCondition = 1,       // a condition of the install tree
    kSection = 2,         // a section of the install tree
    kOpenAttributes = 4,  // further attributes are accepted silently
    kOpenContent = 8,     // its content is not read by the setup (or written out whole)
};

struct ElementInfo {
    ElementKind kind;
    const char* name;
    NameRule rule;
    uint8_t flags;
    const ElementKind* children;      // ends with kCount
    const AttributeInfo* attributes;  // ends with a null name
    const char* doc;                  // for the script reference
    const char* example;              // an instance, for the reference
};

// The entry for a kind.
const ElementInfo& GetElementInfo(ElementKind kind);

// The child kind that a child of that name stands for inside a parent of
// the given kind; false when the setup does not read such a child there.
bool FindChildKind(ElementKind parent, const char* name, ElementKind* child);

// The attribute's entry, or null when the element has no such attribute.
const AttributeInfo* FindAttributeInfo(ElementKind kind, const char* name);
