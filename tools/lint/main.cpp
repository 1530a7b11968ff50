// orvane-lint [--strict|-Werror] PRODUCT_DIR: checks a product folder before
// it is packed.
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "Lint.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
    fprintf(stderr,
            "usage: orvane-lint [--strict | -Werror] PRODUCT_DIR\n"
            "Checks a product folder (FILESYS, LOCAL, SCREENSHOTS, SCRIPT) and "
            "reports file:line findings.\nExit code: 1 with errors (with --strict, also with "
            "warnings), 0 otherwise.\n");
    return 2;
}

}  // namespace

// wmain on Windows: folder names in any language reach the program unchanged.
#ifdef _WIN32
using ArgChar = wchar_t;
#define ARG(text) L##text
#define SAME(a, b) !wcscmp(a, b)
int wmain(int argc, wchar_t** argv) {
#else
using ArgChar = char;
#define ARG(text) text
#define SAME(a, b) !strcmp(a, b)
int main(int argc, char** argv) {
#endif
    bool strict = false;
    const ArgChar* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (SAME(argv[i], ARG("--strict")) || SAME(argv[i], ARG("-Werror")))
            strict = true;
        else if (argv[i][0] == ARG('-') || folder)
            return Usage();
        else
            folder = argv[i];
    }
    if (!folder) return Usage();
#ifdef _WIN32
    fs::path product(folder);
#else
    fs::path product = fs::u8path(folder);
#endif
    LintReport report = LintProduct(product);
    for (const LintFinding& finding : report.findings)
        printf("%s\n", FormatFinding(product, finding).c_str());
    fflush(stdout);
    if (!report.findings.empty())
        fprintf(stderr, "orvane-lint: %d error(s), %d warning(s)%s\n", report.errors,
                report.warnings, strict && report.warnings ? " (warnings count as errors)" : "");
    return LintFails(report, strict) ? 1 : 0;
}
