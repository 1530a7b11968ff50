/* Two small libraries for the loads by full path: "orvdep_a.dll" imports
   "orvdep_b.dll" and reports which copy of it the loader gave it. One copy
   of orvdep_b lies in the system folder, a planted one beside the test. */
#include <windows.h>

#ifdef ORVDEP_B
__declspec(dllexport) int OrvdepWhich(void) {
    return ORVDEP_B;
}
#else
__declspec(dllimport) int OrvdepWhich(void);
__declspec(dllexport) int OrvdepReport(void) {
    return OrvdepWhich();
}
#endif
