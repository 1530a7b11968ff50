// A string at namespace scope that takes a pool block only after the
// allocator started: its destructor runs after the exit clean-up, and
// must still find its block. Under AddressSanitizer a freed block ends
// this program with an error instead of 0.
#include <cstring>

#include "vornSys/DebugString.h"

namespace {

// Constructed before the allocator starts (the empty string allocates
// nothing), so that it is destroyed after the clean-up that the allocator
// registers when it starts.
vorn::DebugString g_LateString;

}  // namespace

int main() {
    // Pool-sized; the destructor reads and writes the block's count.
    g_LateString = vorn::DebugString("held past the exit clean-up");
    return std::strcmp(g_LateString.c_str(), "held past the exit clean-up") == 0 ? 0 : 1;
}
