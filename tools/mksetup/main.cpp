// mksetup PRODUCT_DIR -o setup.exe [--stub STUB.exe] [-q]
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "MakeSetup.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kDefaultStub[] = L"setup-stub.exe";

int Usage() {
    fprintf(stderr,
            "usage: mksetup PRODUCT_DIR -o SETUP.exe [--stub STUB.exe] [-q]\n"
            "Checks the product folder, packs its FILESYS, LOCAL, SCREENSHOTS and SCRIPT\n"
            "folders and writes them into a copy of the stub setup (by default %ls beside\n"
            "mksetup). Exit code: 0 when the setup was made, 1 otherwise.\n",
            kDefaultStub);
    return 2;
}

// The folder of the running program, or an empty path on failure; the default stub is then looked
// for in the current folder.
fs::path ProgramFolder() {
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, path, sizeof(path) / sizeof(path[0]));
    // When the path does not fit, the call returns the buffer size, so n equal to it means a
    // truncated path.
    if (n == 0 || n >= sizeof(path) / sizeof(path[0])) return fs::path();
    return fs::path(path).parent_path();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    MakeSetupOptions options;
    bool haveStub = false;
    for (int i = 1; i < argc; ++i) {
        // An -o or --stub without a value after it fails the i + 1 test, falls through to the dash
        // test below and ends in the usage text.
        if (!wcscmp(argv[i], L"-o") && i + 1 < argc) {
            options.output = argv[++i];
        } else if (!wcscmp(argv[i], L"--stub") && i + 1 < argc) {
            options.stub = argv[++i];
            haveStub = true;
        } else if (!wcscmp(argv[i], L"-q")) {
            // A second folder argument is refused here as well, since product is already set.
            options.quiet = true;
        } else if (argv[i][0] == L'-' || !options.product.empty()) {
            return Usage();
        } else {
            options.product = argv[i];
        }
    }
    if (options.product.empty() || options.output.empty()) return Usage();
    if (!haveStub) options.stub = ProgramFolder() / kDefaultStub;
    return MakeSetup(options);
}
