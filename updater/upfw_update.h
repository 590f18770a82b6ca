// Update driver: installs a verified package into the inactive boot slot.
#pragma once

#include "nand_write.h"

// Extraction path of the package's "tool" image.
#define UPFW_TOOL_CONFIG_DIR "/mnt/nand/tlq2"
#define UPFW_TOOL_CONFIG_PATH "/mnt/nand/tlq2/TLQ_config.bin"

// 0 on success; a negative code before any flash write; 18 when the boot
// variables cannot be stored; else a partition code (see the driver).
int UPFW_run_update(const char* path);
