// Character containers: the 0/1 images (1 = ink) of the character objects
// that the recognition pass reads, cut from the binary plate into the fixed
// slots of the container buffer, plus the grey-threshold cutter and the
// component filter.
#include <cstring>
#include <vector>

#include "Segmentation.h"

namespace {

// Largest side of an object that still gets a container.
const int kMaxContainerSide = 198;
// Side limits of a container cut at a grey threshold.
const int kMinGraySide = 2;
// Rectangles with sides of 2 to 190 pixels get a grey container; outside that range the output
// buffer is left untouched.
const int kMaxGraySide = 190;

}  // namespace

int CSegmentation::SetOCRInfor(CCharacterObjGroupArr& rows) {
  // The container cut must come first, because the noise filter works on the m_pContainer pointers
  // it sets.
  GetInforConnectedRegions(rows);
  Filternoisefromcharcontainer(rows);
  return 1;
}

int CSegmentation::GetInforConnectedRegions(CCharacterObjGroupArr& rows) {
  // One cursor runs across all rows, so slots are handed out in row order and the later rows are
  // the ones left without.
  unsigned char* cursor = m_pCharContainers;
  const int nRows = rows.m_ArrPtrCharObjArr.GetSize();
  for (int r = 0; r < nRows; r++) {
    CCharacterObjArr& row = rows[r];
    row.m_fCharWidth = m_pImageUtility->Krio_GetWidthChar(row);
    row.m_fCharHeight = m_pImageUtility->Krio_GetHeightChar(row);
    GetInforConnectedRegions(row, m_pBinaryChar, m_nWidth, m_nHeight, cursor);
  }
  return 1;
}

int CSegmentation::GetInforConnectedRegions(CCharacterObjArr& row, unsigned char* binary, int w, int h,
                                            unsigned char*& slotCursor) {
  unsigned char* const lastSlot = m_pCharContainers + (size_t)(kContainerSlots - 1) * kContainerSlotSize;
  const int grayMax = m_pImageUtility->GrayMaxForFilterTwoStick;
  int i = 0;
  while (i < row.GetSize()) {
    CCharacterObj& obj = row[i];
    // An object spanning more than 198 pixels either way is removed from the row; i is not
    // advanced, so the next object takes its index.
    if (obj.m_nRight - obj.m_nLeft > kMaxContainerSide - 1 || obj.m_nBottom - obj.m_nTop > kMaxContainerSide - 1) {
      row.RemoveAt(i, 1);
      continue;
    }
    i++;

    CRect r(obj.m_nLeft, obj.m_nTop, obj.m_nRight, obj.m_nBottom);
    // Only the copy r is clamped to the image; the object's box stays as it was until the filter
    // below.
    CImageUtility::Krio_StandarRect(&r, 0, 0, w - 1, h - 1);

    // Slots 1 .. 49 are handed out in order; the rest go without.
    if (slotCursor >= lastSlot) {
      obj.m_pContainer = nullptr;
      continue;
    }
    slotCursor += kContainerSlotSize;
    unsigned char* cont = slotCursor;
    obj.m_pContainer = cont;

    int boxW = obj.m_nRight - obj.m_nLeft + 1;
    int boxH = obj.m_nBottom - obj.m_nTop + 1;
    // Clears the slot over the object's own box size before the ink is set.
    if (boxW > 0 && boxH > 0) std::memset(cont, 0, (size_t)boxW * boxH);

    int count = 0;
    int graySum = 0;
    const int rw = r.right - r.left + 1;
    for (int y = r.top; y <= r.bottom; y++) {
      const unsigned char* src = binary + (size_t)y * w;
      for (int x = r.left; x <= r.right; x++) {
        // Ink is 0 in the binary plate and becomes 1 in the container. Its grey values are summed
        // from m_pGrayCopy for the mean: 50 pixels summing to 3000 give a mean of 60, and 0 pixels
        // give 0.
        if (src[x] != 0) continue;
        cont[(y - r.top) * rw + (x - r.left)] = 1;
        count++;
        graySum += m_pGrayCopy[(size_t)y * w + x];
      }
    }
    obj.m_nPixelCount = count;
    obj.m_nMeanGray = (unsigned char)(graySum / (count > 0 ? count : 1));

    // Dark characters are cleaned to their main stroke component.
    if (grayMax > 0 && obj.m_nType != 4 && obj.m_nType != 5 && obj.m_nMeanGray < grayMax) {
      FilterCharacter(cont, r, 3.0f);
      // The box takes whatever FilterCharacter left in r; if the filter returned early, that is
      // the clamped box.
      obj.m_nLeft = (short)r.left;
      obj.m_nTop = (short)r.top;
      obj.m_nRight = (short)r.right;
      obj.m_nBottom = (short)r.bottom;
    }
  }
  return 1;
}

int CSegmentation::Filternoisefromcharcontainer(CCharacterObjGroupArr& rows) {
  // One slot-sized scratch buffer is reused for every object.
  Scratch scratch(*this, kContainerSlotSize, 0);
  const int nRows = rows.m_ArrPtrCharObjArr.GetSize();
  for (int r = 0; r < nRows; r++) {
    CCharacterObjArr& row = rows[r];
    for (int i = 0; i < row.GetSize(); i++) {
      CCharacterObj& obj = row[i];
      if (obj.m_pContainer == nullptr) continue;
      int W = obj.m_nRight - obj.m_nLeft + 1;
      int H = obj.m_nBottom - obj.m_nTop + 1;
      int cutTop = 0, cutBottom = 0;
      if (!m_pImageUtility->Krio_FilterCharStickTopBottom(obj.m_pContainer, W, H, cutTop, cutBottom, W,
                                                          scratch.data()))
        continue;
      // On success the box loses cutTop rows at the top and cutBottom at the bottom. The filtered
      // image is copied back over W * H bytes measured before the cut.
      obj.m_nTop = (short)(obj.m_nTop + cutTop);
      obj.m_nBottom = (short)(obj.m_nBottom - cutBottom);
      std::memcpy(obj.m_pContainer, scratch.data(), (size_t)W * H);
    }
  }
  return 1;
}

// Keeps only the component whose bounding box is largest, packed to that box at the start of the
// container, and moves rc to match. A component with a one-pixel box is never chosen, and ties
// keep the first found. Pixels join a component only if their values are equal.
void CSegmentation::FilterCharacter(unsigned char* container, CRect& rc, float divisor) {
  const int W = rc.right - rc.left + 1;
  const int H = rc.bottom - rc.top + 1;
  if (W > kMaxContainerSide || H > kMaxContainerSide || W < 1 || H < 1) return;

  // 8-connected components of equal non-zero value, seeded in row-major order.
  std::vector<int> label((size_t)W * H, 0);
  std::vector<int> stack;
  int nLabels = 0;
  int best = 0;
  int bestArea = 0;
  CRect bestBox(0, 0, 0, 0);
  for (int y0 = 0; y0 < H; y0++) {
    for (int x0 = 0; x0 < W; x0++) {
      const int seed = y0 * W + x0;
      const unsigned char v = container[seed];
      if (v == 0 || label[seed] != 0) continue;
      const int id = ++nLabels;
      CRect box(x0, y0, x0, y0);
      label[seed] = id;
      stack.assign(1, seed);
      while (!stack.empty()) {
        const int p = stack.back();
        stack.pop_back();
        const int px = p % W, py = p / W;
        if (px < box.left) box.left = px;
        if (px > box.right) box.right = px;
        if (py < box.top) box.top = py;
        if (py > box.bottom) box.bottom = py;
        for (int k = 0; k < 8; k++) {
          const int nx = px + g_PixBoundS[2 * k];
          const int ny = py + g_PixBoundS[2 * k + 1];
          if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
          const int q = ny * W + nx;
          if (label[q] != 0 || container[q] != v) continue;
          label[q] = id;
          stack.push_back(q);
        }
      }
      const int area = (box.right - box.left + 1) * (box.bottom - box.top + 1);
      if (area > 1 && area > bestArea) {
        bestArea = area;
        best = id;
        bestBox = box;
      }
    }
  }

  // The best component must be nearly full height. For H = 30 and divisor 3, T = 10: a box over
  // rows 2 to 27 leaves a gap of 5 and is kept. A box only 10 rows high leaves a gap of 21, so the
  // container is left unchanged.
  float T = H / divisor;
  if (T < 3.0f) T = 3.0f;
  if (best == 0) return;
  const int gap = H - (bestBox.bottom - bestBox.top);
  if (gap >= T) return;

  // The container keeps the best component alone, cut to its box.
  const int bw = bestBox.right - bestBox.left + 1;
  const int bh = bestBox.bottom - bestBox.top + 1;
  // The packed result uses stride bw, so the container's layout changes with its width.
  std::vector<unsigned char> out((size_t)bw * bh, 0);
  for (int y = 0; y < bh; y++)
    for (int x = 0; x < bw; x++)
      if (label[(size_t)(y + bestBox.top) * W + x + bestBox.left] == best) out[(size_t)y * bw + x] = 1;
  std::memcpy(container, out.data(), out.size());

  const int left = rc.left, top = rc.top;
  rc.left = left + bestBox.left;
  rc.top = top + bestBox.top;
  rc.right = left + bestBox.right;
  rc.bottom = top + bestBox.bottom;
}

// Pixels at or below the threshold become ink (1); rc is not clamped here, so callers pass a
// rectangle inside the image.
void CSegmentation::GetCharContainerFromGray(unsigned char* gray, int w, int /*h*/, CRect& rc, unsigned char* out,
                                             int threshold) {
  const int rw = rc.right - rc.left + 1;
  const int rh = rc.bottom - rc.top + 1;
  if (rw < kMinGraySide || rw > kMaxGraySide || rh < kMinGraySide || rh > kMaxGraySide) return;
  std::memset(out, 0, (size_t)rw * rh);
  for (int y = rc.top; y <= rc.bottom; y++) {
    const unsigned char* src = gray + (size_t)y * w;
    for (int x = rc.left; x <= rc.right; x++)
      if (src[x] <= threshold) out[(y - rc.top) * rw + (x - rc.left)] = 1;
  }
}

// Picks the smallest grey level k at which the histogram, summed from level 0, first exceeds
// inkFraction of the area, and thresholds there. With an area of 100, fraction 0.3 and bins 10, 15
// and 20, the sums are 10, 25 and 45, so t = 2.
void CSegmentation::GetCharContainerFromImage(unsigned char* gray, int w, int h, float inkFraction, CRect rc,
                                              int* hist, int bins, unsigned char* out, int& threshold) {
  CImageUtility::Krio_StandarRect(&rc, 0, 0, w - 1, h - 1);
  const int A = (rc.right - rc.left + 1) * (rc.bottom - rc.top + 1);
  const float target = inkFraction * A;

  // The darkest share of the pixels becomes ink, one level less when that
  // level would take the whole rectangle.
  int t;
  if (bins <= 0 || hist[0] > target) {
    t = 0;
  } else {
    int cum = hist[0];
    int k = 1;
    for (; k < bins; k++) {
      cum += hist[k];
      if (cum > target) break;
    }
    t = k;
    // If the chosen level would make every pixel ink, the level below is used instead.
    if (cum >= A) t = k - 1;
  }
  if (t < 0) t = 0;
  if (t > 255) t = 255;

  GetCharContainerFromGray(gray, w, h, rc, out, t);
  threshold = t;
}

// Always returns 0; the effect is on obj's box, which shrinks to the main component when the
// container can be cut.
int CSegmentation::CheckInLeftLowerRight(unsigned char* binary, int w, int h, CCharacterObj& obj) {
  CRect rc(obj.m_nLeft, obj.m_nTop, obj.m_nRight, obj.m_nBottom);
  unsigned char* cont = nullptr;
  if (!m_pImageUtility->Krio_GetCharContainerFromRect(binary, w, h, &rc, cont)) return 0;
  // The container of a side reaching the image's full extent is one pixel shorter.
  if (rc.right - rc.left + 1 >= w) rc.right = rc.left + w - 2;
  if (rc.bottom - rc.top + 1 >= h) rc.bottom = rc.top + h - 2;
  FilterCharacter(cont, rc, 2.5f);
  obj.m_nLeft = (short)rc.left;
  obj.m_nTop = (short)rc.top;
  obj.m_nRight = (short)rc.right;
  obj.m_nBottom = (short)rc.bottom;
  return 0;
}
