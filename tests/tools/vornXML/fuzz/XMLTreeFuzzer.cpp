#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "../XMLRoundTrip.h"

// Parses, writes every top-level element and reads it back: any crash,
// sanitizer report or tree that does not survive the round trip is a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    std::string problem = xmltest::CheckRoundTrip(data, size);
    if (!problem.empty()) {
        fprintf(stderr, "round trip failed: %s\n", problem.c_str());
        abort();
    }
    return 0;
}
