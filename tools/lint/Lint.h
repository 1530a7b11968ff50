// The product linter: reads a product folder as the packer and the setup
// would, and reports what the setup would refuse, ignore or show wrongly,
// each finding at the source file and line where the fault is.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

enum class Severity { kWarning, kError };

struct LintFinding {
    std::string file;  // relative to the product folder, "/" separated
    int line;
    Severity severity;
    std::string message;
};

struct LintReport {
    std::vector<LintFinding> findings;
    int errors = 0;
    int warnings = 0;
};

// Checks the product folder. Never fails as such: every problem, a folder
// that cannot be read included, is a finding.
LintReport LintProduct(const std::filesystem::path& product);

// Whether the product fails the check: any error, and with strict (the
// tools' --strict or -Werror) any warning too.
inline bool LintFails(const LintReport& report, bool strict) {
    return report.errors > 0 || (strict && report.warnings > 0);
}

// "<product>/<file>:<line>: error: <message>"
std::string FormatFinding(const std::filesystem::path& product, const LintFinding& finding);
