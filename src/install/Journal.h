// The journal of a run that changes files, kept in the installation folder
// so that a run ended half-way (killed, or the power gone) is put right by
// the next one. It names every target before it is touched: new, or
// replaced with the path its original was moved to; and the run's state.
// It is written whole to a temporary file with write-through, flushed, and
// renamed over the last one, so that whatever stops the run leaves either
// the old journal or the new one on disc, never a mix.
//
// A plain UTF-16 text file (Notepad shows it), one record a line:
//   Setup journal 1
//   state copying|committed|rolled back
//   folder made|existing       (whether this run made the installation folder)
//   backups <the run's backup folder>
//   new<TAB><target>
//   replaced<TAB><target><TAB><backup>
//   end <number of targets>
// The last line makes a cut file (a file system that lost the tail) show as
// such: a journal that does not parse whole is never acted on.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

constexpr WCHAR kJournalName[] = L"Setup journal.txt";
constexpr WCHAR kJournalTempName[] = L"Setup journal.tmp";

enum class JournalState { kCopying, kCommitted, kRolledBack };

// A journal's text as it is composed; grows as needed, its memory kept for
// the next composition.
class JournalText {
public:
    void Clear() { used_ = 0; }
    bool Append(const WCHAR* text);
    bool Begin(JournalState state, bool folderMade, const WCHAR* backups);
    bool AddTarget(const WCHAR* target, const WCHAR* backup);  // backup null: new
    bool End(size_t targets);
    const WCHAR* Text() const { return text_.get(); }
    size_t Chars() const { return used_; }

private:
    std::unique_ptr<WCHAR[]> text_;
    size_t used_ = 0, capacity_ = 0;
    bool failed_ = false;
};

// Writes text as the journal in folder: to the temporary file, with
// write-through and flushed, then renamed over the journal. False when a
// step fails; the journal on disc is then the one before.
bool WriteJournal(const WCHAR* folder, const JournalText& text);
// Deletes folder's journal and a temporary file left beside it. True when
// neither is there any more.
bool DeleteJournal(const WCHAR* folder);

struct JournalEntry {
    const WCHAR* target;
    const WCHAR* backup;  // null: the target was new
};

// A journal read back: its texts point into the buffer it owns.
struct ParsedJournal {
    JournalState state = JournalState::kCopying;
    bool folderMade = false;
    const WCHAR* backups = nullptr;
    std::unique_ptr<JournalEntry[]> entries;
    size_t count = 0;
    std::unique_ptr<WCHAR[]> buffer;
};

// Parses a journal's text (chars units, a leading BOM allowed). False when
// any line is unknown or malformed, or the end line is missing or counts
// otherwise: such a journal is not acted on.
bool ParseJournal(const WCHAR* text, size_t chars, ParsedJournal* out);

enum class JournalReadResult { kNone, kRead, kDamaged };
// Reads and parses folder's journal.
JournalReadResult ReadJournal(const WCHAR* folder, ParsedJournal* out);

enum class RecoveryResult {
    kNone,      // no journal
    kRestored,  // a run that did not finish was undone: the box says so
    kCleaned,   // a finished run's leftovers were removed
    kFailed,    // not everything could be put back: the journal stays
};
// Puts folder back as its journal says. A copying (or rolled-back) run:
// every new target deleted, every backup that is there moved back over its
// target (a listed backup that is not there means the original never left),
// the backup folder and folders left empty removed, then the journal. A
// committed run: its backups that are still there deleted, then the
// journal. Moves and deletes go through handles that follow no link. On
// kFailed (or a damaged journal) kept names the folder where the originals
// are (cut to keptChars).
RecoveryResult RecoverFromJournal(const WCHAR* folder, WCHAR* kept, size_t keptChars);
