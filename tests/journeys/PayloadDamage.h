// Damages a copy of a setup program the way a bad download would: one byte
// inside the packed data of one FILESYS entry, found through the PE
// resource directory and the archive's own entry headers.
#pragma once

#include <string>

// How the entry is damaged: the byte in the middle of its compressed data
// inverted, or its stored (uncompressed) size set to 0 or made larger.
enum class PayloadDamage { kFlippedByte, kSizeZero, kSizeTooLarge };

// Copies exe to damaged with the FILESYS entry named entry (ASCII case
// ignored) damaged as asked. False, with why, when the resource or the
// entry is not found or the copy fails.
bool WriteDamagedCopy(const std::wstring& exe, const std::wstring& damaged,
                      const std::string& entry, std::string* why,
                      PayloadDamage damage = PayloadDamage::kFlippedByte);
