// Character shape score of the box repairs: how far a box is from the row's
// character size and fill, plus its recognition error. Lower is better.
#ifndef ZIZ_URO_CHARSHAPESCORE_H
#define ZIZ_URO_CHARSHAPESCORE_H

#include <algorithm>
#include <cmath>

#include "ObjectDefine.h"

// S = 3|1 - w/max(W,1)| + 5|1 - h/max(H,1)| + |0.45 - p/max(w*h,1)| + ocrError,
// with w, h the inclusive box sizes and p the pixel count.
inline float CharShapeScore(const CCharacterObj& o, float W, float H, float ocrError) {
  int w = o.m_nRight - o.m_nLeft + 1;
  int h = o.m_nBottom - o.m_nTop + 1;
  return 3.0f * std::fabs(1.0f - (float)w / std::max(W, 1.0f)) +
         5.0f * std::fabs(1.0f - (float)h / std::max(H, 1.0f)) +
         std::fabs(0.45f - (float)o.m_nPixelCount / (float)std::max(w * h, 1)) + ocrError;
}

#endif
