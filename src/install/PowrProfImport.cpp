// The one function the unRAR library takes from a DLL that Windows does not
// always load from the system folder (powrprof.dll, not a KnownDLL). Linked
// statically, the import would let a planted powrprof.dll beside the setup
// run at start; defined here, the DLL is loaded from the system folder only,
// and only if the library ever asks for it (a "shut down when done" option
// the setup never sets).
#include <windows.h>

#include "services/SystemLibrary.h"

namespace {
typedef BOOLEAN(WINAPI* SetSuspendStateFn)(BOOLEAN, BOOLEAN, BOOLEAN);
}  // namespace

extern "C" BOOLEAN WINAPI SetSuspendState(BOOLEAN hibernate, BOOLEAN force,
                                          BOOLEAN wakeupEventsDisabled) {
    HMODULE powrprof = LoadSystemLibrary(L"powrprof.dll");
    if (!powrprof) return FALSE;
    auto call = reinterpret_cast<SetSuspendStateFn>(
        reinterpret_cast<void*>(GetProcAddress(powrprof, "SetSuspendState")));
    return call ? call(hibernate, force, wakeupEventsDisabled) : FALSE;
}
