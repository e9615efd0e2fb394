/* What the host's C interfaces (bars/velt_bars.h, language/velt_script.h)
 * share: the record's types from the public header, without its function
 * declarations, and the mark of a function the shared library exports. */
#ifndef VELT_C_INTERFACE_H
#define VELT_C_INTERFACE_H

#ifndef VELT_TYPES_ONLY
#define VELT_TYPES_ONLY
#include "include/velt.h"
#undef VELT_TYPES_ONLY
#else
#include "include/velt.h"
#endif

#if defined(__GNUC__) && !defined(_WIN32)
#define VELT_C_API __attribute__((visibility("default")))
#else
#define VELT_C_API
#endif

#ifdef __cplusplus
#include <cstring>
#include <string>

namespace velt::host {

// A message into a caller's buffer of `size` bytes, cut to fit and ending
// in NUL; nothing where there is no buffer.
inline void TellCaller(char* buffer, size_t size, const std::string& message) {
  if (buffer == nullptr || size == 0) return;
  const size_t n = message.size() < size - 1 ? message.size() : size - 1;
  std::memcpy(buffer, message.data(), n);
  buffer[n] = '\0';
}

}  // namespace velt::host
#endif

#endif /* VELT_C_INTERFACE_H */
