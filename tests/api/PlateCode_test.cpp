#include <string>

#include <gtest/gtest.h>

#include "PlateCode.h"
#include "ZorLpr.h"

namespace {

// Converted while the test program's statics are initialised: the tables
// must already be usable then.
std::string g_convertedAtLoad = [] {
  std::string code = "ZI12A3456";
  return ConvertEngToKor(code);
}();

std::string Kor(const std::string& code) {
  std::string c = code;
  return ConvertEngToKor(c);
}

std::string Url(const std::string& text) {
  std::string t = text;
  return ConvertKorToUrlEncoding(t);
}

bool Check(const std::string& code) {
  std::string c = code;
  return CheckTrueChar(c);
}

TEST(PlateCode, EveryCodeConvertsToItsText) {
  const char* const expected[][2] = {
      {"ZA", "강원"}, {"ZB", "경기"}, {"ZC", "경남"}, {"ZD", "경북"}, {"ZE", "광주"},
      {"ZF", "대구"}, {"ZG", "대전"}, {"ZH", "부산"}, {"ZI", "서울"}, {"ZJ", "울산"},
      {"ZK", "인천"}, {"ZL", "전남"}, {"ZM", "전북"}, {"ZN", "제주"}, {"ZO", "충남"},
      {"ZP", "충북"}, {"WA", "구"},   {"WB", "누"},   {"WC", "두"},   {"WD", "루"},
      {"WE", "무"},   {"WF", "부"},   {"WG", "수"},   {"WH", "우"},   {"WI", "주"},
      {"WJ", "허"},   {"WK", "하"},   {"WL", "호"},   {"ZU", "배"},   {"ZV", "육"},
      {"ZX", "외교"}, {"OA", "n0"},   {"OB", "n1"},   {"OC", "n2"},   {"OD", "n3"},
      {"OE", "n4"},   {"OF", "n5"},   {"OG", "n6"},   {"OH", "n7"},   {"OI", "n8"},
      {"OJ", "n9"},   {"A", "가"},    {"B", "나"},    {"C", "다"},    {"D", "라"},
      {"E", "마"},    {"ZQ", "바"},   {"ZR", "사"},   {"ZS", "아"},   {"ZT", "자"},
      {"F", "거"},    {"G", "너"},    {"H", "더"},    {"I", "러"},    {"J", "머"},
      {"K", "버"},    {"L", "서"},    {"M", "어"},    {"N", "저"},    {"P", "고"},
      {"Q", "노"},    {"R", "도"},    {"S", "로"},    {"T", "모"},    {"U", "보"},
      {"V", "소"},    {"X", "오"},    {"Y", "조"},    {"Z", "세종"},
  };
  ASSERT_EQ(sizeof expected / sizeof expected[0], static_cast<size_t>(kPlateCodeCount));
  for (int i = 0; i < kPlateCodeCount; ++i) {
    EXPECT_STREQ(english[i], expected[i][0]) << i;
    EXPECT_STREQ(hangul[i], expected[i][1]) << i;
    EXPECT_EQ(Kor(expected[i][0]), expected[i][1]) << expected[i][0];
  }
}

TEST(PlateCode, ConvertsWholePlatesCodesInTableOrder) {
  const char* const cases[][2] = {
      {"ZI12A3456", "서울12가3456"},
      {"12ZQ3456", "12바3456"},
      {"OA", "n0"},
      {"ZX", "외교"},
      {"ZZA", "세종강원"},  // ZA first, the lone Z afterwards
      {"WZA", "W강원"},
      {"", ""},
      {"12!~3456", "12!~3456"},
      {"OW", "OW"},  // lone O and W are no codes
      {"ZA12ZA", "강원12강원"},
  };
  for (const auto& c : cases) EXPECT_EQ(Kor(c[0]), c[1]) << c[0];
  EXPECT_EQ(g_convertedAtLoad, "서울12가3456");
}

TEST(PlateCode, PercentEncodesKoreanTokens) {
  EXPECT_EQ(Url("강원"), "%EA%B0%95%EC%9B%90");
  EXPECT_EQ(Url("구"), "%EA%B5%AC");
  EXPECT_EQ(Url("가"), "%EA%B0%80");
  EXPECT_EQ(Url("세종"), "%EC%84%B8%EC%A2%85");
  EXPECT_EQ(Url("대구"), "%EB%8C%80%EA%B5%AC");  // the province whole, not its syllable
  EXPECT_EQ(Url("서울12가3456"), "%EC%84%9C%EC%9A%B812%EA%B0%803456");
  EXPECT_EQ(Url("외교"), "외교");
  EXPECT_EQ(Url("n0n9"), "n0n9");
  EXPECT_EQ(Url(""), "");

  // Every other text of the table leaves no raw byte behind.
  int encoded = 0;
  for (int i = 0; i < kPlateCodeCount; ++i) {
    const std::string text = hangul[i];
    const std::string url = Url(text);
    if (i == 30 || (i >= 31 && i <= 40)) {
      EXPECT_EQ(url, text);
      continue;
    }
    ++encoded;
    ASSERT_EQ(url.size(), text.size() * 3) << text;
    for (size_t p = 0; p < url.size(); p += 3) EXPECT_EQ(url[p], '%') << text;
  }
  EXPECT_EQ(encoded, kUrlCodeCount);
}

TEST(PlateCode, ChecksPlateSyntax) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"12A3456", true},
      {"ZI12A3456", true},
      {"123456", true},      // six digits alone
      {"123A4567", false},   // usage code at position 3
      {"12AB3456", false},   // two usage codes
      {"11A1234", false},    // three characters "1"
      {"1!A1234", false},    // "1" and "!" count together
      {"123", false},        // too short
      {"23456", false},      // no code, fewer than 6 characters left
      {"2345678", false},    // 7 characters left
      {"A123456", false},    // usage code at position 0
      {"12ZI3456", false},   // province not at the start
      {"ZIZA12A3456", false},  // two provinces
      {"12ZX3456", true},    // the diplomatic word counts as a usage position
      {"12OA3456", true},    // so do the marks
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.text), c.ok) << c.text;
}

}  // namespace
