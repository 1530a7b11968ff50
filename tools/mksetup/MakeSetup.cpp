/*
 * Turns a product folder into a setup program in a fixed sequence: lint it, pack each archive into
 * a temporary file, copy the stub, add the archives to the copy as resources, and rename the copy
 * to the output name. Each step needs the files left by the one before. The archive paths run
 * parallel to kProductArchives, so one index gives type, id and temporary file. Messages go
 * through Fail, whose false result is passed up until MakeSetup turns it into exit code 1, while
 * TempFiles clears up on the way out.
 */
#include "MakeSetup.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "Lint.h"
#include "Packer.h"
#include "ProductFolder.h"

namespace fs = std::filesystem;

namespace {

// The language windres gives resources without a LANGUAGE statement, so
// that the written resources equal the linked ones.
constexpr WORD kResourceLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

std::string Utf8(const fs::path& path) {
    // Up to C++17 u8string gives a std::string; from C++20 on it gives a std::u8string and this
    // would not compile.
    return path.u8string();
}

// For code 5 on an English system, "Access is denied." with its line break becomes "Access is
// denied (5)". A code without a system text leaves n at 0 and gives "error" and the number.
std::string Win32Message(DWORD code) {
    char text[512];
    // Some system texts hold inserts such as %1; they must be ignored because no arguments are
    // passed.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof(text), nullptr);
    while (n && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) --n;
    return n ? std::string(text, n) + " (" + std::to_string(code) + ")"
             : "error " + std::to_string(code);
}

// Returns false so that a caller can report and fail in one statement.
bool Fail(const std::string& message) {
    fprintf(stderr, "mksetup: %s\n", message.c_str());
    return false;
}

// Removes the temporary files of a run on every path.
class TempFiles {
public:
    ~TempFiles() {
        // Results are ignored: a path may be listed before its file exists, and after the final
        // rename the target is gone from its temporary name.
        for (const fs::path& path : m_Paths) DeleteFileW(path.c_str());
    }
    void Add(const fs::path& path) { m_Paths.push_back(path); }

private:
    std::vector<fs::path> m_Paths;
};

bool ReadWhole(const fs::path& path, std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail(Utf8(path) + ": " + Win32Message(GetLastError()));
    LARGE_INTEGER size;
    // UpdateResourceW takes the size as a DWORD, so a larger file could not be handed on.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= static_cast<LONGLONG>(UINT32_MAX);
    if (ok) {
        bytes.clear();
        try {
            bytes.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            ok = Fail(Utf8(path) + ": out of memory");
        }
    }
    for (size_t done = 0; ok && done < bytes.size();) {
        // Reads at most 16 MiB at a time: a 40 MiB file takes steps of 16, 16 and 8. A short read
        // is a failure, because the buffer was sized from the file.
        DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
        DWORD got = 0;
        ok = ReadFile(file, bytes.data() + done, want, &got, nullptr) && got == want;
        done += got;
        if (!ok) Fail(Utf8(path) + ": cannot be read back");
    }
    CloseHandle(file);
    return ok;
}

bool PackArchives(const MakeSetupOptions& options, const fs::path archives[], TempFiles& temps) {
    uint64_t packed = 0;
    for (size_t i = 0; i < kProductArchiveCount; ++i) {
        const ProductArchive& archive = kProductArchives[i];
        std::vector<PackItem> items;
        std::string error;
        if (!CollectProductArchive(options.product, archive, items, error)) return Fail(error);
        uint64_t total = 0;
        for (const PackItem& item : items) total += item.size;
        if (!options.quiet)
            printf("mksetup: packing %-11s %4u files %9.1f MiB\n", archive.type,
                   static_cast<unsigned>(items.size()), total / 1048576.0);
        fflush(stdout);
        // Listed before it is written, so that a partly written archive is removed too.
        temps.Add(archives[i]);
        PackOptions pack;
        pack.progress = !options.quiet;
        if (!WriteArchive(items, archives[i], pack, error)) return Fail(error);
        std::error_code ec;
        // Summed and checked after each archive, so packing stops early: 500 MiB and then 470 MiB
        // make 970, above the 960 allowed, and later archives are not packed. Hence "at least" in
        // the message.
        packed += fs::file_size(archives[i], ec);
        if (ec || packed > kMaxPayloadBytes)
            return Fail("the archives pack to at least " + std::to_string(packed >> 20) +
                        " MiB; mksetup writes at most " + std::to_string(kMaxPayloadBytes >> 20) +
                        " MiB (link larger products with the CMake build, which takes up to "
                        "about 1950 MiB)");
    }
    return true;
}

bool WriteResources(const fs::path& target, const fs::path archives[], bool quiet) {
    // FALSE keeps the resources that the stub already has.
    HANDLE update = BeginUpdateResourceW(target.c_str(), FALSE);
    if (!update) {
        // Wine gives no error code for a file that is no program.
        DWORD code = GetLastError();
        return Fail("the stub cannot take resources: " +
                    (code ? Win32Message(code) : std::string("it is not a Windows program")));
    }
    for (size_t i = 0; i < kProductArchiveCount; ++i) {
        const ProductArchive& archive = kProductArchives[i];
        std::vector<uint8_t> bytes;
        if (!ReadWhole(archives[i], bytes)) {
            // TRUE drops the pending changes and ends the update, so the handle is not leaked.
            EndUpdateResourceW(update, TRUE);
            return false;
        }
        if (!quiet)
            printf("mksetup: writing %s %d (%u bytes)\n", archive.type, archive.id,
                   static_cast<unsigned>(bytes.size()));
        fflush(stdout);
        // Widening char by char is enough because the type names are plain ASCII.
        std::wstring type(archive.type, archive.type + strlen(archive.type));
        // The update keeps its own copy, so each archive is freed before the
        // next one is read.
        if (!UpdateResourceW(update, type.c_str(), MAKEINTRESOURCEW(archive.id), kResourceLanguage,
                             bytes.data(), static_cast<DWORD>(bytes.size()))) {
            // Saved first, because EndUpdateResourceW can replace the last error.
            DWORD code = GetLastError();
            EndUpdateResourceW(update, TRUE);
            return Fail(std::string("cannot add ") + archive.type + ": " + Win32Message(code));
        }
    }
    if (!quiet) printf("mksetup: writing %s\n", Utf8(target).c_str());
    fflush(stdout);
    // The queued resources are written to the file only here, so a full disk may not show before
    // this call.
    if (!EndUpdateResourceW(update, FALSE))
        return Fail(Utf8(target) +
                    ": the resources could not be written: " + Win32Message(GetLastError()));
    return true;
}

}  // namespace

int MakeSetup(const MakeSetupOptions& options) {
    LintReport report = LintProduct(options.product);
    for (const LintFinding& finding : report.findings)
        fprintf(stderr, "%s\n", FormatFinding(options.product, finding).c_str());
    // Warnings have been printed above but do not stop the run.
    if (report.errors) {
        Fail(std::to_string(report.errors) + " error(s) in the product; no setup written");
        return 1;
    }
    std::error_code ec;
    if (!fs::is_regular_file(options.stub, ec)) {
        Fail(Utf8(options.stub) + ": no stub setup there (give it with --stub)");
        return 1;
    }
    // Everything is made beside the output and renamed at the end, so that a
    // failure at any step leaves no output file behind.
    fs::path output = fs::absolute(options.output, ec);
    // The process id keeps runs at the same time apart: setup.exe and id 1234 give
    // setup.exe.1234.FILESYS.sfxi and setup.exe.1234.exe.tmp, both in the output's folder.
    std::wstring base = output.wstring() + L"." + std::to_wstring(GetCurrentProcessId());
    // Declared before the first file is made, so that its destructor runs on every return below.
    TempFiles temps;
    fs::path archives[kProductArchiveCount];
    for (size_t i = 0; i < kProductArchiveCount; ++i) {
        std::string type = kProductArchives[i].type;
        archives[i] = base + L"." + std::wstring(type.begin(), type.end()) + L".sfxi";
    }
    fs::path target = base + L".exe.tmp";
    temps.Add(target);
    if (!PackArchives(options, archives, temps)) return 1;
    if (!CopyFileW(options.stub.c_str(), target.c_str(), FALSE)) {
        Fail(Utf8(options.stub) + ": cannot be copied: " + Win32Message(GetLastError()));
        return 1;
    }
    // A read-only stub gives a read-only copy, which the update cannot open.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!WriteResources(target, archives, options.quiet)) return 1;
    // Both names are in one folder, so this is a rename and not a copy. An older output file stays
    // untouched until this point.
    if (!MoveFileExW(target.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        Fail(Utf8(output) + ": " + Win32Message(GetLastError()));
        return 1;
    }
    if (!options.quiet) printf("mksetup: made %s\n", Utf8(output).c_str());
    return 0;
}
