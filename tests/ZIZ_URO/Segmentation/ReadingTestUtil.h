// Fixture of the character-reading tests: a configured segmenter whose
// working images are loaded from a grey and a binary test image.
#ifndef TESTS_SEGMENTATION_READINGTESTUTIL_H
#define TESTS_SEGMENTATION_READINGTESTUTIL_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SegTestUtil.h"

namespace readingtest {

class ReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recog_double::ScriptLoad(1);
    ASSERT_EQ(segtest::Configure(seg, segtest::IniText()), 1);
  }

  // Working images: grey in m_pGray and m_pGrayCopy, bin in m_pBinary and m_pBinaryChar.
  void Load(segtest::Image& grey, const segtest::Image& bin) {
    segtest::LoadImages(seg, grey);
    std::memcpy(seg.m_pBinary, bin.px.data(), bin.px.size());
    std::memcpy(seg.m_pBinaryChar, bin.px.data(), bin.px.size());
  }
  // Binary image of w x h with the inclusive boxes painted as ink, grey 60
  // under the ink and 200 elsewhere.
  void LoadBoxes(int w, int h, const std::vector<CRect>& boxes) {
    grey_ = segtest::Image(w, h, 200);
    bin_ = segtest::Image(w, h, 255);
    for (const CRect& b : boxes) {
      grey_.FillRect(b.left, b.top, b.right, b.bottom, 60);
      bin_.FillRect(b.left, b.top, b.right, b.bottom, 0);
    }
    Load(grey_, bin_);
  }

  recog_double::Guard guard;
  CSegmentation seg;
  segtest::Image grey_;
  segtest::Image bin_;
};

// Container bytes of an object, row by row with its box width.
inline std::vector<unsigned char> ContainerOf(const CCharacterObj& o) {
  const int w = o.m_nRight - o.m_nLeft + 1, h = o.m_nBottom - o.m_nTop + 1;
  return std::vector<unsigned char>(o.m_pContainer, o.m_pContainer + w * h);
}

}  // namespace readingtest

#endif
