// The pictures and texts that the setup finds by name: slide-show bitmaps,
// licence texts per language, and the decoding of the pictures the script
// names.
#include "LintInternal.h"
#include "config/MemFileSystem.h"
#include "image/Image.h"
#include "image/JpegDecode.h"
#include "image/BitmapCheck.h"

namespace {

bool Matches(const char* pattern, const std::string& name) {
    return MatchArchivePattern(pattern, name.c_str(), static_cast<uint32_t>(name.size()));
}

// Empty when the picture control shows the entry; else why not, in words
// that tell the author what to do.
std::string BitmapRefusal(const LintRun& run, const ArchiveEntry& entry) {
    std::string bytes;
    // An entry that cannot be read gives the same empty answer as an accepted one, so the callers
    // add no finding for it.
    if (!run.ReadEntry(entry, bytes)) return std::string();
    BitmapVerdict verdict = CheckBitmap(bytes.data(), bytes.size(), nullptr);
    if (verdict == BitmapVerdict::kAccepted) return std::string();
    return std::string("not a bitmap the picture control shows: ") +
           DescribeBitmapVerdict(verdict);
}

// Each entry gets at most one finding, as the content is checked only when the name fits. No
// script is needed for this.
void LintSlides(LintRun& run) {
    for (const ArchiveEntry& entry : run.archives[kScreenshots]) {
        if (!Matches("*.bmp", entry.name))
            run.Add(entry.display, 1, Severity::kWarning,
                    "not a slide (*.bmp); the slide show never shows it");
        else if (std::string why = BitmapRefusal(run, entry); !why.empty())
            run.Add(entry.display, 1, Severity::kWarning, why + "; the slide show skips it");
    }
}

// A licence page appears in a language when eula_<Name>.txt or eula.txt is
// in FILESYS and not empty; a product that has one licence text should have
// one for each language.
void LintLicences(LintRun& run) {
    bool any = false;
    for (const ArchiveEntry& entry : run.archives[kFilesys]) {
        if (!Matches("eula*.txt", entry.name)) continue;
        any = true;
        if (entry.size == 0) {
            run.Add(entry.display, 1, Severity::kWarning, "an empty licence text counts as absent");
            continue;
        }
        std::string bytes;
        if (!run.ReadEntry(entry, bytes)) continue;
        // The casts matter where char is signed: a plain 0xFF byte would compare as -1 and the
        // byte order mark would never be found.
        bool bom = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                   static_cast<unsigned char>(bytes[1]) == 0xFE;
        // Guesses single-byte text from the first two bytes. "Hi" is 48 69, both non-zero, and is
        // reported unless a byte order mark precedes it; in UTF-16 little-endian "H" is 48 00 and
        // passes. An odd size cannot be whole UTF-16 units, which also covers a one-byte file.
        bool ascii = bytes.size() >= 2 && bytes[0] != 0 && bytes[1] != 0;
        if (bytes.size() % 2 != 0 || (!bom && ascii))
            run.Add(entry.display, 1, Severity::kWarning,
                    "a licence text must be UTF-16 little-endian text; the licence page shows "
                    "it garbled");
    }
    // A product without any licence text is left alone, and without a script root there are no
    // languages to compare with.
    if (!any || !run.root) return;
    const ArchiveEntry* fallback = run.FindEntry(kFilesys, "eula.txt");
    // A non-empty eula.txt serves every language, so the search per language is needed only
    // without it.
    if (fallback && fallback->size) return;
    for (const LanguageRecord& language : run.languages) {
        if (!language.name) continue;
        // A language named "German" needs "eula_German.txt"; FindEntry ignores ASCII case. An
        // empty file counts as absent here too, so it can bring a second finding, this one at the
        // language's line in the script.
        std::string name = std::string("eula_") + language.name + ".txt";
        const ArchiveEntry* entry = run.FindEntry(kFilesys, name);
        if (!entry || !entry->size)
            run.AddAt(language.node, Severity::kWarning,
                      "the language " + Quoted(language.name) + " has no licence text (" +
                          Quoted(name) +
                          " or \"eula.txt\" in FILESYS); it shows no licence "
                          "page");
    }
}

}  // namespace

// The attribute must not be null, since its value is quoted in the message.
void CheckPicture(LintRun& run, const ArchiveEntry& entry, const LintNode* node,
                  const LintAttribute* attribute) {
    std::string why = BitmapRefusal(run, entry);
    if (!why.empty())
        run.AddAt(node, attribute, Severity::kWarning,
                  "picture " + Quoted(attribute->value) + " is " + why +
                      "; the page shows no picture");
}

bool CheckBackground(LintRun& run, const ArchiveEntry& entry, const LintNode* node,
                     const LintAttribute* attribute) {
    std::string bytes;
    // False without a finding: the caller learns that there is no usable background, but the
    // report does not say why.
    if (!run.ReadEntry(entry, bytes)) return false;
    SetJpegMessagesShown(false);
    JPEGIMAGE* image = DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // Only the success of the decoding counts, so the image is freed at once.
    if (image) {
        FreeJpegImage(image);
        return true;
    }
    run.AddAt(node, attribute, Severity::kWarning,
              "background image " + Quoted(attribute->value) +
                  " does not decode as a JPEG picture; the setup skips it");
    return false;
}

// Needs the archive lists and run.languages to be filled already, which is why LintProduct calls
// it last.
void LintPictures(LintRun& run) {
    LintSlides(run);
    LintLicences(run);
}
