// mksetup PRODUCT_DIR -o setup.exe [--stub STUB.exe] [-q] [--strict | -Werror]
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "MakeSetup.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

int Usage() {
    fprintf(stderr,
            "usage: mksetup PRODUCT_DIR -o SETUP.exe [--stub STUB.exe] [-q] [--strict | -Werror]\n"
            "Checks the product folder, packs its FILESYS, LOCAL, SCREENSHOTS and SCRIPT\n"
            "folders and writes them into a copy of the stub setup (by default setup-stub.exe\n"
            "beside mksetup). With --strict (or -Werror) lint warnings stop it as errors do.\n"
            "Exit code: 0 when the setup was made, 1 otherwise.\n");
    return 2;
}

fs::path ProgramFolder() {
#ifdef _WIN32
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, path, sizeof(path) / sizeof(path[0]));
    if (n == 0 || n >= sizeof(path) / sizeof(path[0])) return fs::path();
    return fs::path(path).parent_path();
#else
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
#endif
}

}  // namespace

// wmain on Windows: folder names in any language reach the program unchanged.
#ifdef _WIN32
#define ARG(text) L##text
#define SAME(a, b) !wcscmp(a, b)
#define PATH(text) fs::path(text)
int wmain(int argc, wchar_t** argv) {
#else
#define ARG(text) text
#define SAME(a, b) !strcmp(a, b)
#define PATH(text) fs::u8path(text)
int main(int argc, char** argv) {
#endif
    MakeSetupOptions options;
    bool haveStub = false;
    for (int i = 1; i < argc; ++i) {
        if (SAME(argv[i], ARG("-o")) && i + 1 < argc) {
            options.output = PATH(argv[++i]);
        } else if (SAME(argv[i], ARG("--stub")) && i + 1 < argc) {
            options.stub = PATH(argv[++i]);
            haveStub = true;
        } else if (SAME(argv[i], ARG("-q"))) {
            options.quiet = true;
        } else if (SAME(argv[i], ARG("--strict")) || SAME(argv[i], ARG("-Werror"))) {
            options.strict = true;
        } else if (argv[i][0] == ARG('-') || !options.product.empty()) {
            return Usage();
        } else {
            options.product = PATH(argv[i]);
        }
    }
    if (options.product.empty() || options.output.empty()) return Usage();
    if (!haveStub) options.stub = ProgramFolder() / "setup-stub.exe";
    return MakeSetup(options);
}
