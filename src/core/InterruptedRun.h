// A run that ended without finishing (killed, or the power gone during the
// copy) left its journal in the installation folder. The next run puts the
// game back from it before anything else.
#pragma once

#include <windows.h>

// Looks for a journal in the product's registered folder and in the
// script's default one. A run that did not finish is undone and the user
// told so in one box; a finished run's leftovers go silently. False when
// the originals could not all be put back: a box has named where they are,
// and the setup must not go on over them.
bool RecoverInterruptedRun();
