/*
 * Prints a failed MY_ASSERT's condition, file, line and function on standard error, flushes it,
 * then aborts.
 */
#include "MyAssert.h"

#include <cstdio>
#include <cstdlib>

extern "C" void MyAssertFail(const char* condition, const char* file, unsigned line,
                             const char* function) {
  std::fprintf(stderr, "%s:%u: %s: Assertion `%s' failed.\n", file, line, function, condition);
  std::fflush(stderr);
  std::abort();
}
