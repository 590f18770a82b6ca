// Fixture of the character-repair tests: a configured segmenter whose
// working images are a grey image and its binary, built from inked boxes.
#ifndef TESTS_SEGMENTATION_REPAIRTESTUTIL_H
#define TESTS_SEGMENTATION_REPAIRTESTUTIL_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SegTestUtil.h"

namespace repairtest {

class RepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recog_double::ScriptLoad(1);
    ASSERT_EQ(segtest::Configure(seg, segtest::IniText(ini)), 1);
    util = seg.m_pImageUtility;
  }

  // A w x h plate: grey 200 with ink boxes of grey 60; binary 0 under the ink.
  void Blank(int w, int h) {
    grey = segtest::Image(w, h, 200);
    bin = segtest::Image(w, h, 255);
  }
  void Ink(int left, int top, int right, int bottom, unsigned char g = 60) {
    grey.FillRect(left, top, right, bottom, g);
    bin.FillRect(left, top, right, bottom, 0);
  }
  // Loads grey into m_pGray and m_pGrayCopy and bin into m_pBinary and m_pBinaryChar.
  void Load() {
    segtest::LoadImages(seg, grey);
    std::memcpy(seg.m_pBinary, bin.px.data(), bin.px.size());
    std::memcpy(seg.m_pBinaryChar, bin.px.data(), bin.px.size());
  }

  // Every image the recognizer reads gets `reading` when its size is w x h
  // (within tolerance), else "!".
  void AcceptSize(int w, int h, const char* text = "A", int tolerance = 0) {
    recog_double::ReadBySize({{w, h, {text, 10}}}, tolerance);
  }
  void AcceptAll(const char* text = "A") {
    recog_double::SetReader([text](const recog_double::Call&) { return recog_double::Reading{text, 10}; });
  }
  void RejectAll() {
    recog_double::SetReader([](const recog_double::Call&) { return recog_double::Reading{"!", 200}; });
  }
  static size_t Reads() { return recog_double::Calls().size(); }

  std::vector<std::string> ini;  // extra "key = value" lines of section "CharRecog", set before SetUp
  recog_double::Guard guard;
  CSegmentation seg;
  CImageUtility* util = nullptr;
  segtest::Image grey;
  segtest::Image bin;
};

// Box of an object as {left, top, right, bottom}.
inline std::vector<int> Box(const CCharacterObj& o) { return {o.m_nLeft, o.m_nTop, o.m_nRight, o.m_nBottom}; }

}  // namespace repairtest

#endif
