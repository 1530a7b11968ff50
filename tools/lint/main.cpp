// orvane-lint PRODUCT_DIR: checks a product folder before it is packed.
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "Lint.h"

namespace fs = std::filesystem;

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    if (argc != 2 || !wcscmp(argv[1], L"-h") || !wcscmp(argv[1], L"--help")) {
#else
int main(int argc, char** argv) {
    if (argc != 2 || !strcmp(argv[1], "-h") || !strcmp(argv[1], "--help")) {
#endif
        fprintf(stderr,
                "usage: orvane-lint PRODUCT_DIR\n"
                "Checks a product folder (FILESYS, LOCAL, SCREENSHOTS, SCRIPT) and "
                "reports file:line findings.\nExit code: 1 with errors, 0 otherwise.\n");
        return 2;
    }
#ifdef _WIN32
    fs::path product(argv[1]);
#else
    fs::path product = fs::u8path(argv[1]);
#endif
    LintReport report = LintProduct(product);
    for (const LintFinding& finding : report.findings)
        printf("%s\n", FormatFinding(product, finding).c_str());
    fflush(stdout);
    if (!report.findings.empty())
        fprintf(stderr, "orvane-lint: %d error(s), %d warning(s)\n", report.errors,
                report.warnings);
    return report.errors ? 1 : 0;
}
