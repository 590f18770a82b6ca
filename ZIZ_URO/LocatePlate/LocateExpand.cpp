// Widening of a plate group to the area the character segmentation cuts.
#include <algorithm>

#include "qeLPRLocatePlate.h"

int CLocatePlate::ExpentForSegment(unsigned char* mono, int w, int h, RegionObjArr& candidates,
                                   GroupCharacter& group) {
  const int n = group.m_arrRegionID.GetSize();
  group.m_nRegionCount = n;

  // Sideways reach grows with the number of missing characters.
  int k = m_max_num_chars_RAW - n + 1;
  // Example: with 8 expected characters and 6 found, k = 3. The result is always clamped to the
  // range 2..4.
  k = std::min(std::max(k, 2), 4);
  float c = group.m_fCharHeight + 6.0f;
  if (c < 12.0f) c = 12.0f;
  // The band searched above and below the group is at least its box height.
  float s = std::max(c, static_cast<float>(group.m_nBottom - group.m_nTop));

  CRect box(group.m_nLeft, group.m_nTop, group.m_nRight, group.m_nBottom);
  int asymmetric = SmartExpandForCut(mono, w, h, box, s);

  const float R = m_RatioExpandPlate;
  int boxH = group.m_nBottom - group.m_nTop;
  float ratio = static_cast<float>(group.m_nRight - group.m_nLeft) / static_cast<float>(boxH > 0 ? boxH : 1);
  float side, topF, bottomF;
  // Long groups widen by 1.5 character heights. Balanced transitions widen by k character heights.
  // Unbalanced ones widen by 1.5 and get the full ratio above.
  if (n > 6 && ratio > 4.0f) {
    side = 1.5f;
    topF = R / 3.0f;
    bottomF = R / 3.0f;
  } else if (asymmetric == 0) {
    side = static_cast<float>(k);
    topF = R / 3.0f;
    bottomF = R / 3.0f;
  } else {
    side = 1.5f;
    topF = R;
    bottomF = R / 3.0f;
  }
  // Example: c=20, R=1.2 and the balanced case with k=3 give 60 pixels on each side and 4 above
  // and below.
  int sideM = static_cast<int>(side * c);
  int above = static_cast<int>(topF * c * 0.5f);
  int below = static_cast<int>(bottomF * c * 0.5f);

  group.m_nLeft = std::max(group.m_nLeft - sideM, 0);
  group.m_nRight = std::min(group.m_nRight + sideM, w - 1);
  group.m_nTop = std::max(group.m_nTop - above, 0);
  group.m_nBottom = std::min(group.m_nBottom + below, h - 1);

  // m_nTopOffset is the rounded mean top of the member regions, measured from the widened top.
  if (n > 0) {
    int sum = 0;
    for (int i = 0; i < n; i++) sum += candidates[static_cast<int>(group.m_arrRegionID[i])].m_nTop;
    float mean = static_cast<float>(sum) / static_cast<float>(n);
    int meanTop = static_cast<int>(static_cast<double>(mean) + 0.5);
    group.m_nTopOffset = meanTop - group.m_nTop;
  } else {
    group.m_nTopOffset = 0;
  }
  return 1;
}

int CLocatePlate::SmartExpandForCut(unsigned char* mono, int w, int h, CRect box, float size) {
  const float half = size * 0.5f;
  int y0 = 0;
  // The band start is rounded down to an even row, or 0 if it would fall above the image.
  if (!(static_cast<float>(box.top) - half < 0.0f)) y0 = static_cast<int>(static_cast<float>(box.top) - half) & ~1;
  int yEnd = static_cast<float>(h) < static_cast<float>(box.bottom) + half
                 ? h
                 : static_cast<int>(static_cast<float>(box.bottom) + half);
  int x0 = box.left >= 0 ? (box.left & ~1) : 0;
  // x0 is at least 2, so row[x - 2] stays inside the row.
  if (x0 < 2) x0 = 2;
  if (yEnd <= y0) return 0;

  // Count ink/background transitions in the bands above and below the box.
  const int xEnd = std::min(box.right, w);
  int above = 0, below = 0;
  for (int y = y0; y < yEnd; y += 2) {
    if (y >= box.top && y <= box.bottom) continue;
    if (x0 >= box.right) continue;
    const unsigned char* row = mono + static_cast<long>(y) * w;
    int count = 0;
    for (int x = x0; x < xEnd; x += 2)
      if (row[x - 2] + row[x] == 255) count++;
    if (y < box.top)
      above += count;
    else
      below += count;
  }
  float fa = static_cast<float>(above), fb = static_cast<float>(below);
  // Returns 1 when one band has more than 1.5 times the transitions of the other. Example: 30
  // above and 10 below give 1, and both zero give 0.
  return (fa > 1.5f * fb || fb > 1.5f * fa) ? 1 : 0;
}
