// MD5 message digest over memory buffers.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct md5_context {
    uint32_t state[4];
    uint64_t count;        // bytes fed so far
    unsigned char buffer[64];
};

void md5_init(md5_context* ctx);
void md5_update(md5_context* ctx, const void* data, size_t length);
void md5_final(md5_context* ctx, unsigned char digest[16]);
// One-call form.
void md5_buffer(const void* data, size_t length, unsigned char digest[16]);
