/*
 * Converts plate readings between letter codes and Hangul text using two index-paired tables,
 * where english[i] and hangul[i] name the same code. ConvertEngToKor swaps each letter code for
 * its Hangul entry. ConvertKorToUrlEncoding then swaps Hangul entries for the percent-encoding of
 * their bytes. CheckTrueChar separately tests whether a letter-coded reading has a plausible
 * layout. The encoding table is built once, on first use, and is shared by all later calls.
 */
#include "PlateCode.h"

#include <cstdio>

#include "ZorLpr.h"

extern const char* const english[kPlateCodeCount] = {
    "ZA", "ZB", "ZC", "ZD", "ZE", "ZF", "ZG", "ZH", "ZI", "ZJ", "ZK", "ZL", "ZM", "ZN",
    "ZO", "ZP", "WA", "WB", "WC", "WD", "WE", "WF", "WG", "WH", "WI", "WJ", "WK", "WL",
    "ZU", "ZV", "ZX", "OA", "OB", "OC", "OD", "OE", "OF", "OG", "OH", "OI", "OJ", "A",
    "B",  "C",  "D",  "E",  "ZQ", "ZR", "ZS", "ZT", "F",  "G",  "H",  "I",  "J",  "K",
    "L",  "M",  "N",  "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "X",  "Y",  "Z"};

extern const char* const hangul[kPlateCodeCount] = {
    "강원", "경기", "경남", "경북", "광주", "대구", "대전", "부산", "서울", "울산",
    "인천", "전남", "전북", "제주", "충남", "충북", "구",   "누",   "두",   "루",
    "무",   "부",   "수",   "우",   "주",   "허",   "하",   "호",   "배",   "육",
    "외교", "n0",   "n1",   "n2",   "n3",   "n4",   "n5",   "n6",   "n7",   "n8",
    "n9",   "가",   "나",   "다",   "라",   "마",   "바",   "사",   "아",   "자",
    "거",   "너",   "더",   "러",   "머",   "버",   "서",   "어",   "저",   "고",
    "노",   "도",   "로",   "모",   "보",   "소",   "오",   "조",   "세종"};

namespace {

// Index 30 and indices 31 to 40 are left out of the URL table, so those hangul entries pass
// through ConvertKorToUrlEncoding unchanged.
const int kDiplomatic = 30;
const int kFirstMark = 31;
const int kLastMark = 40;

// Every byte, ASCII ones included, becomes "%" and two uppercase hex digits; for example, byte
// 0xEA gives "%EA". buf holds those three characters plus the terminator.
std::string PercentEncode(const std::string& text) {
  std::string out;
  char buf[4];
  for (unsigned char c : text) {
    std::snprintf(buf, sizeof buf, "%%%02X", c);
    out += buf;
  }
  return out;
}

// Replaces every occurrence of from by to, searching again from the start
// after each replacement.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty pattern would be found at position 0 forever, so it is refused.
  if (from.empty()) return;
  std::string::size_type pos;
  while ((pos = text.find(from)) != std::string::npos) text.replace(pos, from.size(), to);
}

}  // namespace

const std::vector<std::pair<std::string, std::string> >& UrlEncodedTable() {
  // The function-local static is initialised on the first call only, and every later call returns
  // the same table.
  static const std::vector<std::pair<std::string, std::string> > table = [] {
    std::vector<std::pair<std::string, std::string> > t;
    for (int i = 0; i < kPlateCodeCount; ++i) {
      if (i == kDiplomatic || (i >= kFirstMark && i <= kLastMark)) continue;
      t.emplace_back(hangul[i], PercentEncode(hangul[i]));
    }
    return t;
  }();
  return table;
}

std::string ConvertEngToKor(std::string& text) {
  std::string out = text;
  // Codes are replaced in table order, so "ZA" becomes its Hangul entry before "A" or "Z" could
  // match one of its letters.
  for (int i = 0; i < kPlateCodeCount; ++i) ReplaceAll(out, english[i], hangul[i]);
  return out;
}

std::string ConvertKorToUrlEncoding(std::string& text) {
  std::string out = text;
  for (const auto& entry : UrlEncodedTable()) ReplaceAll(out, entry.first, entry.second);
  return out;
}

// Readings shorter than four characters are rejected, and so are readings with more than two
// characters that are '1' or '!'.
bool CheckTrueChar(std::string& text) {
  if (text.size() < 4) return false;

  int ones = 0;
  for (char c : text)
    if (c == '1' || c == '!') ++ones;
  if (ones > 2) return false;

  std::string rest = text;
  std::vector<std::string::size_type> province;
  std::vector<std::string::size_type> usage;
  bool misplaced = false;
  for (int i = 0; i < kPlateCodeCount; ++i) {
    const std::string code = english[i];
    std::string::size_type pos;
    // Each code is found and erased from rest repeatedly, so later positions are taken in the
    // shortened string. For example, "ZA12WA3456" loses "ZA" at 0, leaving "12WA3456"; "WA" is
    // then found at position 2, and rest "123456" has six characters, so the reading passes.
    while ((pos = rest.find(code)) != std::string::npos) {
      if (i < 16) {
        province.push_back(pos);
      } else {
        usage.push_back(pos);
        // Codes with index 16 or above go to usage and must sit at position 2 of the shortened
        // string; codes below 16 go to province.
        if (pos != 2) misplaced = true;
      }
      rest.erase(pos, code.size());
    }
  }

  // At most one province code is allowed, and only at the start.
  if (province.size() > 1 || (province.size() == 1 && province[0] != 0)) return false;
  if (usage.size() > 1 || (usage.size() == 1 && misplaced)) return false;
  if (rest.size() > 6) return false;
  // At most six leftover characters may remain, and fewer than six are allowed only when some code
  // was found.
  if (rest.size() < 6 && province.empty() && usage.empty()) return false;
  return true;
}
