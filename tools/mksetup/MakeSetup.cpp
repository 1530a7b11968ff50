#include "MakeSetup.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "Lint.h"
#include "Packer.h"
#include "PeResources.h"
#include "ProductFolder.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string Utf8(const fs::path& path) {
    // Up to C++17 u8string gives a std::string; from C++20 on it gives a std::u8string and this
    // would not compile.
    return path.u8string();
}

// Returns false so that a caller can report and fail in one statement.
bool Fail(const std::string& message) {
    fprintf(stderr, "mksetup: %s\n", message.c_str());
    return false;
}

unsigned ProcessId() {
#ifdef _WIN32
    return static_cast<unsigned>(_getpid());
#else
    return static_cast<unsigned>(getpid());
#endif
}

// Puts the made setup in place in one step, over an earlier one.
bool ReplaceOutput(const fs::path& from, const fs::path& to, std::string& error) {
#ifdef _WIN32
    // std::filesystem::rename refuses an existing target here.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    error = "cannot be replaced (error " + std::to_string(GetLastError()) + ")";
    return false;
#else
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) error = ec.message();
    return !ec;
#endif
}

// Removes the temporary files of a run on every path.
class TempFiles {
public:
    ~TempFiles() {
        std::error_code ec;
        for (const fs::path& path : m_Paths) fs::remove(path, ec);
    }
    void Add(const fs::path& path) { m_Paths.push_back(path); }

private:
    std::vector<fs::path> m_Paths;
};

bool ReadStub(const fs::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(Utf8(path) + ": cannot be read");
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(Utf8(path) + ": cannot be read");
    return true;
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
        temps.Add(archives[i]);
        PackOptions pack;
        pack.progress = !options.quiet;
        if (!WriteArchive(items, archives[i], pack, error)) return Fail(error);
        std::error_code ec;
        packed += fs::file_size(archives[i], ec);
        if (ec || packed > kMaxPayloadBytes)
            return Fail("the archives pack to at least " + std::to_string(packed >> 20) +
                        " MiB; a setup holds at most " + std::to_string(kMaxPayloadBytes >> 20) +
                        " MiB");
    }
    return true;
}

bool WriteResources(const std::vector<uint8_t>& stub, const PeImage& image, const fs::path& target,
                    const fs::path archives[], bool quiet) {
    std::vector<PeNewResource> added;
    for (size_t i = 0; i < kProductArchiveCount; ++i) {
        added.push_back(
            {kProductArchives[i].type, static_cast<uint16_t>(kProductArchives[i].id), archives[i]});
        if (!quiet)
            printf("mksetup: writing %s %d\n", kProductArchives[i].type, kProductArchives[i].id);
    }
    if (!quiet) printf("mksetup: writing %s\n", Utf8(target).c_str());
    fflush(stdout);
    std::string error;
    if (!WritePeWithResources(stub, image, added, target, &error)) return Fail(error);
    return true;
}

}  // namespace

int MakeSetup(const MakeSetupOptions& options) {
    LintReport report = LintProduct(options.product);
    for (const LintFinding& finding : report.findings)
        fprintf(stderr, "%s\n", FormatFinding(options.product, finding).c_str());
    if (LintFails(report, options.strict)) {
        Fail(report.errors
                 ? std::to_string(report.errors) + " error(s) in the product; no setup written"
                 : std::to_string(report.warnings) +
                       " warning(s) in the product, which --strict counts as errors; "
                       "no setup written");
        return 1;
    }
    std::error_code ec;
    if (!fs::is_regular_file(options.stub, ec)) {
        Fail(Utf8(options.stub) + ": no stub setup there (give it with --stub)");
        return 1;
    }
    // The stub is checked before anything is packed.
    std::vector<uint8_t> stub;
    PeImage image;
    std::string error;
    if (!ReadStub(options.stub, stub)) return 1;
    if (!ReadPeImage(stub.data(), stub.size(), &image, &error)) {
        Fail(Utf8(options.stub) + ": the stub cannot take resources: " + error);
        return 1;
    }
    // Everything is made beside the output and renamed at the end, so that a
    // failure at any step leaves no output file behind.
    fs::path output = fs::absolute(options.output, ec);
    std::string base = Utf8(output) + "." + std::to_string(ProcessId());
    TempFiles temps;
    fs::path archives[kProductArchiveCount];
    for (size_t i = 0; i < kProductArchiveCount; ++i)
        archives[i] = fs::u8path(base + "." + kProductArchives[i].type + ".sfxi");
    fs::path target = fs::u8path(base + ".exe.tmp");
    temps.Add(target);
    if (!PackArchives(options, archives, temps)) return 1;
    if (!WriteResources(stub, image, target, archives, options.quiet)) return 1;
    if (!ReplaceOutput(target, output, error)) {
        Fail(Utf8(output) + ": " + error);
        return 1;
    }
    if (!options.quiet) printf("mksetup: made %s\n", Utf8(output).c_str());
    return 0;
}
