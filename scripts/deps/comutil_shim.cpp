// Debian's mingw has no comsupp library; the archive library needs only this
// one conversion from it.
#include <windows.h>
#include <oleauto.h>

namespace _com_util {
BSTR WINAPI ConvertStringToBSTR(const char* src) {
  if (src == nullptr) return nullptr;
  int len = MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 0);
  if (len <= 0) return nullptr;
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(len - 1));
  if (out == nullptr) return nullptr;
  MultiByteToWideChar(CP_ACP, 0, src, -1, out, len);
  return out;
}
}  // namespace _com_util
