// Damages a copy of a setup program the way a bad download would: a byte
// of one archive resource (FILESYS, LOCAL...) found through the PE resource
// directory and the archive's own entry records.
#pragma once

#include <string>

// How the archive is damaged. The first three damage one entry: the byte in
// the middle of its compressed data inverted, or its stored (uncompressed)
// size set to 0 or made larger. The others damage the archive: its magic,
// its entry count (one more than it has), or its check record's own CRC.
// kRenamed gives the entry another name.
enum class PayloadDamage {
    kFlippedByte,
    kSizeZero,
    kSizeTooLarge,
    kHeader,
    kDirectory,
    kCheckRecord,
    kRenamed,  // the entry's name changed, as if it were missing
};

struct DamageOptions {
    const wchar_t* archive = L"FILESYS";  // the resource type
    // For the entry damages: the check record is made to agree with the
    // damaged bytes, so that only reading the entry can tell (as with an
    // archive of a packer that records nothing).
    bool recordAgrees = true;
};

// Copies exe to damaged with the archive damaged as asked; entry (ASCII case
// ignored) names the entry for the entry damages. False, with why, when the
// resource or the entry is not found or the copy fails.
bool WriteDamagedCopy(const std::wstring& exe, const std::wstring& damaged,
                      const std::string& entry, std::string* why,
                      PayloadDamage damage = PayloadDamage::kFlippedByte,
                      const DamageOptions& options = DamageOptions());

// The bytes of the archive resource of that type in the program at exe.
bool ReadArchiveResource(const std::wstring& exe, const wchar_t* type, std::string* archive,
                         std::string* why);
