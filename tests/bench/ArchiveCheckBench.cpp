// What the whole-payload check at start costs for a large setup: the check
// of its FILESYS (directory and every stream's CRC) on the first pass over
// the mapped program and on a second, beside a read of every entry through
// the archive reader (the inflate alone, a lower bound of the install).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "config/ArchiveCheck.h"
#include "config/MemFileSystem.h"
#include "res/ResourceIds.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: archive_check_bench SETUP.EXE\n");
        return 2;
    }
    HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const void* bytes = nullptr;
    uint32_t size = 0;
    if (!module ||
        !LockResourceBytes(module, MAKEINTRESOURCEW(IDR_FILESYS), L"FILESYS", &bytes, &size)) {
        fprintf(stderr, "archive_check_bench: no FILESYS in the program\n");
        return 1;
    }
    printf("FILESYS of %.0f MiB\n", size / 1048576.0);
    for (int pass = 1; pass <= 2; ++pass) {
        auto start = std::chrono::steady_clock::now();
        ArchiveCheck check = CheckArchive(bytes, size);
        double took = Seconds(start);
        if (check.verdict != ArchiveVerdict::kSound || !check.recorded) {
            fprintf(stderr, "archive_check_bench: the archive is not sound with a record\n");
            return 1;
        }
        printf("check, pass %d: %.3f s (%.0f MiB/s)\n", pass, took, size / 1048576.0 / took);
    }
    FILESYSTEM* fs = CreateMemFileSystem(bytes, size);
    std::unique_ptr<char[]> buffer(new char[1u << 20]);
    char name[kSfxiNameSize] = "";
    auto start = std::chrono::steady_clock::now();
    double out = 0;
    while (fs->FindFile("*", name)) {
        wchar_t wide[kSfxiNameSize];
        MultiByteToWideChar(CP_ACP, 0, name, -1, wide, kSfxiNameSize);
        FSFILE* file = fs->OpenFile(wide);
        if (!file) continue;
        uint32_t n;
        while ((n = file->Read(buffer.get(), 1u << 20)) > 0) out += n;
        file->Close();
    }
    double read = Seconds(start);
    printf("read of every entry (inflate only, no write): %.3f s for %.0f MiB\n", read,
           out / 1048576.0);
    fs->Release();
    return 0;
}
