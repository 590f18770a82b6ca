// Project assertion: stays active in every build (NDEBUG has no effect).
// A failed check reports the condition, source file, line and function
// signature on standard error and aborts the process.
#ifndef MYMFC_MYASSERT_H
#define MYMFC_MYASSERT_H

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((noreturn)) void MyAssertFail(const char* condition, const char* file,
                                            unsigned line, const char* function);

#ifdef __cplusplus
}
#endif

#define MY_ASSERT(cond) \
  ((cond) ? (void)0 : MyAssertFail(#cond, __FILE__, __LINE__, __PRETTY_FUNCTION__))

#endif
