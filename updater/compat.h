// Compatibility checks of a package against this camera.
#pragma once

#include <stdint.h>

enum { COMPAT_MSG_LEN = 256 };

// 0 when the package may be used, else -1, -15, -16 or -19 with the message in `msg`.
int check_update_compatibility(const char* path, char msg[COMPAT_MSG_LEN]);
// Major byte below `major`, or equal and build byte below `build`.
int version_before(uint32_t version, unsigned major, unsigned build);
int version_equal(uint32_t version, unsigned major, unsigned build);
