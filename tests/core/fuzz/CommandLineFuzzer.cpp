// Any text through the splitter and the option scan; every token must be a
// piece of the line.
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "core/CommandLine.h"

namespace {
uint16_t IdAt(uint32_t index) {
    return static_cast<uint16_t>(index + 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two bytes a character, as the 16-bit command line is.
    std::vector<wchar_t> line;
    for (size_t i = 0; i + 1 < size; i += 2) {
        wchar_t c = static_cast<wchar_t>(data[i] | data[i + 1] << 8);
        if (c == 0) break;
        line.push_back(c);
    }
    line.push_back(0);
    ArgumentList list;
    if (!SplitCommandLine(line.data(), &list)) return 0;
    size_t total = 0;
    for (uint32_t i = 0; i < list.Count(); ++i) total += wcslen(list.At(i));
    if (total > line.size()) __builtin_trap();
    LanguageRequest r = FindLanguageOption(list, 5, IdAt);
    if (r.given && (r.id < 1 || r.id > 5)) __builtin_trap();
    if (!r.given && r.id != 9) __builtin_trap();
    return 0;
}
