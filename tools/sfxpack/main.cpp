// sfxpack: writes one resource archive from folders and files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Compressor.h"
#include "Packer.h"
#include "Verify.h"

namespace fs = std::filesystem;

namespace {

// main prints this to stdout and returns 0, while errors go to stderr with a non-zero code.
const char kUsage[] =
    "Usage: sfxpack [options] -o ARCHIVE [INPUT...]\n"
    "       sfxpack --verify ARCHIVE\n"
    "Writes a resource archive. Each INPUT is a file, or a folder whose files\n"
    "are stored in byte order of their names; inputs are stored in the order\n"
    "given. Names are stored bare, in the ANSI code page (Windows-1252 here).\n"
    "With no INPUT the archive is empty.\n"
    "\n"
    "  -o, --output ARCHIVE  the archive to write (replaced only on success)\n"
    "      --order FILE      store the files FILE lists first, in its order\n"
    "                        (one name per line relative to FILE's folder;\n"
    "                        blank and \"#\" lines skipped); FILE is not stored\n"
    "  -j, --jobs N          compression threads (default: one per core)\n"
    "  -q, --quiet           no progress line\n"
    "      --verify ARCHIVE  read ARCHIVE back whole (header, directory, check\n"
    "                        record, every entry) and print the verdict; exit 0\n"
    "                        only when it is sound\n"
    "  -h, --help            this text\n";

int Fail(const std::string& message) {
    fprintf(stderr, "sfxpack: %s\n", message.c_str());
    return 1;
}

// Exit code 2 marks a wrong command line and 1, from Fail, a run that failed, which lets scripts
// tell them apart.
int UsageError(const std::string& message) {
    fprintf(stderr, "sfxpack: %s (see --help)\n", message.c_str());
    return 2;
}

// Prints "<verdict word>: <message>"; 0 when sound, 1 when damaged or unread.
int Verify(const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file) return Fail(std::string(path) + ": cannot open");
    std::string bytes;
    char chunk[1 << 16];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
    // fread gives 0 both at the end of the file and on an error, and ferror tells them apart.
    // Without this test a half-read archive would be judged as if it were complete.
    const bool readFailed = ferror(file) != 0;
    fclose(file);
    if (readFailed) return Fail(std::string(path) + ": read failed");
    const VerifyResult result = VerifyArchive(bytes.data(), bytes.size());
    printf("%s: %s\n", VerdictWord(result.verdict), result.message.c_str());
    return result.verdict == VerifyVerdict::kSound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    fs::path output;
    fs::path order;
    bool haveOutput = false;
    bool haveOrder = false;
    PackOptions options;
    // PackOptions has progress off by default; the command turns it on, and -q turns it off again.
    options.progress = true;
    bool optionsDone = false;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Gives the argument after the option and moves i on, so the loop does not read the value
        // as an option or input. It takes any text, even one with a leading dash, and gives null
        // when nothing follows.
        auto value = [&](const char* option) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)option;
            return argv[++i];
        };
        // After "--" everything is an input, which allows names with a leading dash. A lone "-" is
        // an ordinary file name here, not standard input.
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            inputs.push_back(fs::u8path(arg));
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "-h" || arg == "--help") {
            fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--verify") {
            // The two are equal when exactly one argument follows: for "sfxpack --verify a.bin", i
            // is 1 and argc is 3. The verdict is returned at once, so no archive is written.
            if (i + 2 != argc) return UsageError("--verify takes one archive and nothing else");
            return Verify(argv[i + 1]);
        } else if (arg == "-o" || arg == "--output") {
            const char* v = value("-o");
            if (!v) return UsageError(arg + " needs a file name");
            output = fs::u8path(v);
            haveOutput = true;
        } else if (arg == "--order") {
            const char* v = value("--order");
            if (!v) return UsageError("--order needs a file name");
            order = fs::u8path(v);
            haveOrder = true;
        } else if (arg == "-j" || arg == "--jobs") {
            const char* v = value("-j");
            char* end = nullptr;
            long jobs = v ? strtol(v, &end, 10) : 0;
            // *end must be the terminator, so 4x is refused. An empty value parses as 0 and falls
            // below 1, and an overflowing one becomes LONG_MAX or LONG_MIN and falls outside the
            // range.
            if (!v || *end != 0 || jobs < 1 || jobs > 1024)
                return UsageError(arg + " needs a count from 1 to 1024");
            options.jobs = static_cast<unsigned>(jobs);
        } else if (arg == "-q" || arg == "--quiet") {
            options.progress = false;
        } else {
            return UsageError("unknown option " + arg);
        }
    }
    if (!haveOutput) return UsageError("no output archive given (-o)");

    std::vector<PackItem> items;
    std::string error;
    if (!CollectPackItems(inputs, haveOrder ? &order : nullptr, items, error)) return Fail(error);
    if (!WriteArchive(items, output, options, error)) return Fail(error);
    return 0;
}
