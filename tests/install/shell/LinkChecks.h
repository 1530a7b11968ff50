// Expectations about shell links, handed to check-links.sh, which reads the
// links with lnkinfo once the program has ended.
#pragma once

#include <string>

// Records that the link file (a Windows path) must show value in field
// ("path", "workdir", "args" or "desc"). False when the check file named by
// ORVANE_LNK_CHECKS cannot be written.
bool ExpectLinkField(const std::wstring& link, const char* field, const std::wstring& value);
