// Plate-code tables of the API unit: recognizer codes and the Korean text
// each one stands for. Plain constant arrays, so they are usable from any
// static initializer of a caller.
#ifndef API_PLATECODE_H
#define API_PLATECODE_H

#include <string>
#include <vector>

const int kPlateCodeCount = 69;
const int kUrlCodeCount = 58;

// Parallel tables: english[i] is the code of hangul[i] (UTF-8). Every
// two-letter code stands before the single letters it contains and every
// province name before the syllables it contains; the conversions rely on it.
extern const char* const english[kPlateCodeCount];
extern const char* const hangul[kPlateCodeCount];

// (hangul text, percent-encoded UTF-8) for every entry of hangul except the
// diplomatic word and the marks "n0".."n9", in hangul order; built on first use.
const std::vector<std::pair<std::string, std::string> >& UrlEncodedTable();

#endif
