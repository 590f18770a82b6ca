// Normalisation of a binary character image (0 background, non-zero ink) to
// the 16 by 16 network pattern (0 ink, 255 background), keeping thin strokes.
#ifndef ZIZ_URO_CHARRECOG_MAPPINGCHAR_H
#define ZIZ_URO_CHARRECOG_MAPPINGCHAR_H

// Bit masks of the 16 pattern columns: entry x is 1 << x.
extern const unsigned short M_BIT[16];

// Maps the image onto 16 columns and 16 rows into the 256-byte output.
// A 16 by 16 image is copied unchanged; an image without pixels (width or
// height below 1, or no image) gives all background. Always 1.
int MappingCharTo16x16(unsigned char* image, int width, int height, unsigned char* output);

// Row words to pattern: byte 16 * k + x is 0 when bit x of word k is set,
// else 255.
void ConvertToByte256(unsigned short (&words)[16], unsigned char* output);

// Debug dump of an image: one line per row, '*' for non-zero, '-' for zero.
void TestPattern(unsigned char* image, int width, int height, const char* path);
// Debug dump of row words: 16 lines of 16 characters, bit 0 first.
void TestPatternmapping6(unsigned short (&words)[16], const char* path);

#endif
