// Plate locator: object, configuration and detection driver.
#include "qeLPRLocatePlate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ImageUtilities.h"
#include "MyIniFile.h"
#include "MySort.h"

// These defaults differ from ReadIniFile's, and the first Process call overwrites them from
// m_szIniText. The connected-region finder is owned here and freed by the destructor.
CLocatePlate::CLocatePlate()
    : m_sootn_ngca_max(3.0f),
      m_vyso_tot(15),
      m_vyso_tod(35),
      m_ngag_tod(18),
      m_pMatBytes(nullptr),
      m_pGray(nullptr),
      m_pWork(nullptr),
      m_nWidth(0),
      m_nHeight(0),
      m_plotn_tot(0.1f),
      m_plotn_tod(0.85f),
      m_sootn_ngca_min(0.1f),
      m_LimitUnderForDetection(0),
      m_LimitAboveForDetection(0),
      m_zazo_nhos(1.5f),
      m_razn_ca(0.2f),
      m_NumRemove(10),
      m_skipMonoy(2),
      m_skipMonox(2),
      m_NumCharMajarity(7),
      m_ExDetechGreen(0),
      m_fLineTolerance(0.2f),
      m_max_num_chars_RAW(9),
      m_min_num_chars_RAW(6),
      m_sl_poter_cha(0),
      m_nLineSlack(2),
      m_MonoCutTopBottom(0),
      m_UseOneRaw(1),
      m_ThreshMonoRaw(10),
      m_MatrixMonoRaw(32),
      m_RatioExpandPlate(3.0f),
      m_pFinder(nullptr),
      m_szIniText(),
      m_nIniTextLen(0),
      m_bIniNotRead(1),
      m_fExpTable() {
  m_pFinder = new CFindConnectedRegion();
}

CLocatePlate::~CLocatePlate() {
  delete m_pFinder;
  m_pFinder = nullptr;
  delete[] m_pMatBytes;
  delete[] m_pGray;
  delete[] m_pWork;
  m_pMatBytes = m_pGray = m_pWork = nullptr;
}

// Table of exp(-0.75 i / 25.5): entry 0 is 1, entry 34 is exp(-1) ≈ 0.37, and the values keep
// falling toward entry 255. FitEdgeLine reads the entries as pair weights.
void CLocatePlate::InitExpArr() {
  for (int i = 0; i < 256; i++) {
    float t = static_cast<float>(i) * 0.75f;
    t = t / 25.5f;
    float e = std::exp(t);
    m_fExpTable[i] = 1.0f / e;
  }
}

namespace {

const char kSection[] = "RawDetect";

// Percent key as a fraction; the integer is taken as unsigned 32-bit.
float PercentUnsigned(const char* key, int def, const char* text) {
  // Example: 150 becomes 1.5.
  int v = MyGetPrivateProfileInt(kSection, key, def, text);
  return static_cast<float>(static_cast<unsigned int>(v)) / 100.0f;
}

int IntKey(const char* key, int def, const char* text) { return MyGetPrivateProfileInt(kSection, key, def, text); }

}  // namespace

// Fills the exponential table first, then reads every setting from section RawDetect of text, each
// with its own default. The length argument is unused, and the result is always 1.
int CLocatePlate::ReadIniFile(char* text, int /*length*/) {
  InitExpArr();
  m_max_num_chars_RAW = IntKey("max_num_chars_RAW", 9, text);
  m_min_num_chars_RAW = IntKey("min_num_chars_RAW", 3, text);
  m_sootn_ngca_min = PercentUnsigned("sootn_ngca_min", 10, text);
  m_sootn_ngca_max = PercentUnsigned("sootn_ngca_max", 300, text);
  m_vyso_tot = IntKey("vyso_tot", 5, text);
  m_vyso_tod = IntKey("vyso_tod", 40, text);
  m_ngag_tod = IntKey("ngag_tod", 40, text);
  m_plotn_tod = PercentUnsigned("plotn_tod", 90, text);
  m_plotn_tot = PercentUnsigned("plotn_tot", 10, text);
  m_LimitAboveForDetection = IntKey("LimitAboveForDetection", 0, text);
  m_LimitUnderForDetection = IntKey("LimitUnderForDetection", 0, text);
  m_zazo_nhos = PercentUnsigned("zazo_nhos", 150, text);
  m_razn_ca = PercentUnsigned("razn_ca", 20, text);
  m_NumRemove = IntKey("NumRemove", 4, text);
  m_skipMonoy = IntKey("skipMonoy", 2, text);
  m_skipMonox = IntKey("skipMonox", 2, text);
  m_NumCharMajarity = IntKey("NumCharMajarity", 6, text);
  m_sl_poter_cha = IntKey("sl_poter_cha", 0, text);
  m_MonoCutTopBottom = IntKey("MonoCutTopBottom", 1, text);
  m_UseOneRaw = IntKey("UseOneRaw", 1, text);
  m_ThreshMonoRaw = IntKey("ThreshMonoRaw", 10, text);
  m_MatrixMonoRaw = IntKey("MatrixMonoRaw", 24, text);
  m_ExDetechGreen = IntKey("ExDetechGreen", 0, text);
  // Example: the default of 300 gives 3.0.
  m_RatioExpandPlate =
      static_cast<float>(MyGetPrivateProfileInt(kSection, "RatioExpandPlate", 300, text)) / 100.0f;
  // Sampling steps below 1 and windows below 1 would stall or break the scans.
  if (m_skipMonoy < 1) m_skipMonoy = 1;
  if (m_skipMonox < 1) m_skipMonox = 1;
  if (m_MatrixMonoRaw < 1) m_MatrixMonoRaw = 2;
  m_bIniNotRead = 0;
  return 1;
}

// Overlap of inclusive boxes relative to the smaller area. Example: (0,0,9,9) and (5,0,14,9)
// overlap by 6 by 10 = 60 out of 100, so 0.6 beats a ratio of 0.5.
bool IsSubRect(CRect& a, CRect& b, float ratio) {
  int left = std::max(a.left, b.left), right = std::min(a.right, b.right);
  int top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
  // Rectangles sharing only a row or a column do not overlap.
  if (!(top < bottom && left < right)) return false;
  long overlap = static_cast<long>(right - left + 1) * (bottom - top + 1);
  long areaA = static_cast<long>(a.right - a.left + 1) * (a.bottom - a.top + 1);
  long areaB = static_cast<long>(b.right - b.left + 1) * (b.bottom - b.top + 1);
  long divisor = areaA < areaB ? areaA : areaB;
  if (divisor <= 1) divisor = 1;
  return static_cast<float>(overlap) / static_cast<float>(divisor) > ratio;
}

namespace {

// Pair rule: of two candidates overlapping by more than half of the smaller
// box, the lower-scored one goes (the later one on equal scores).
void RemoveDuplicates(CArray<TextRawRegion, TextRawRegion&>& arr) {
  int i = 0;
  while (i < arr.GetSize()) {
    bool removedI = false;
    int j = i + 1;
    while (j < arr.GetSize()) {
      CRect ri = arr[i].GetRect();
      CRect rj = arr[j].GetRect();
      if (IsSubRect(ri, rj, 0.5f)) {
        if (arr[j].m_fScore > arr[i].m_fScore) {
          arr.RemoveAt(i);
          removedI = true;
          break;
        }
        arr.RemoveAt(j);
        continue;
      }
      j++;
    }
    // After record i is removed, the loop stays on the same index, which now holds the next
    // record, and restarts its comparisons.
    if (!removedI) i++;
  }
}

// Score/index pairs of the records, highest score first.
void SortedPairs(CArray<TextRawRegion, TextRawRegion&>& arr, CArray<DATARAWPOS, DATARAWPOS>& pairs) {
  pairs.SetSize(arr.GetSize());
  for (int i = 0; i < arr.GetSize(); i++) {
    pairs[i].m_fScore = arr[i].m_fScore;
    pairs[i].m_nIndex = i;
  }
  if (pairs.GetSize() > 1)
    MyQsort(pairs.GetData(), static_cast<size_t>(pairs.GetSize()), sizeof(DATARAWPOS), AC_Compare_Text);
}

}  // namespace

// Stretches a copy of the grey image and thresholds it into work. It then searches for dark text
// and, optionally, light text, removes overlaps and keeps the four best records by score. Invalid
// input leaves out untouched and only reports whether it already holds records.
bool CLocatePlate::DetectText(CArray<TextRawRegion, TextRawRegion&>& out, unsigned char* gray, unsigned char* work,
                              int w, int h) {
  if (gray == nullptr || work == nullptr || w <= 0 || h <= 0) return out.GetSize() > 0;
  const size_t nPix = static_cast<size_t>(w) * static_cast<size_t>(h);

  unsigned char* stretched = m_stretched.Get(nPix);
  std::memcpy(stretched, gray, nPix);
  FilterExpansionsprings(stretched, w, h, 0.02f, 0.05f);
  MonoImage(stretched, w, h, m_MatrixMonoRaw, m_ThreshMonoRaw, m_skipMonox, m_skipMonoy, work);

  {
    CArray<TextRawRegion, TextRawRegion&> dark;
    SearchRawText(gray, work, w, h, dark, false);
    out.Append(dark);
  }
  if (m_ExDetechGreen != 0) {
    unsigned char* mono = m_lightMono.Get(nPix);
    MonoImageWhite(gray, w, h, 20, m_MatrixMonoRaw, m_skipMonox, m_skipMonoy, mono);
    CArray<TextRawRegion, TextRawRegion&> light;
    SearchRawText(gray, mono, w, h, light, true);
    out.Append(light);
  }

  RemoveDuplicates(out);
  if (out.GetSize() > 0) {
    CArray<DATARAWPOS, DATARAWPOS> pairs;
    SortedPairs(out, pairs);
    int nKeep = std::min(out.GetSize(), 4);
    CArray<TextRawRegion, TextRawRegion&> best;
    best.SetSize(nKeep);
    // The best records are gathered in a separate array because pairs index into out.
    for (int i = 0; i < nKeep; i++) best[i] = out[pairs[i].m_nIndex];
    out.Copy(best);
  }
  return out.GetSize() > 0;
}

// The steps run in a fixed order: candidates are found, sorted, thinned, then sorted again because
// line building scans in array order. Next they are chained into lines, grouped and given mean
// errors before scoring. The three best groups are expanded and copied out, records scoring under
// 10 are dropped, and overlaps are removed. Returns 1 when nothing is left, otherwise whether
// grouping succeeded.
int CLocatePlate::SearchRawText(unsigned char* /*gray*/, unsigned char* mono, int w, int h,
                                CArray<TextRawRegion, TextRawRegion&>& out, bool light) {
  FindAllChars(m_arrCandidates, mono, w, h, m_skipMonox, m_skipMonoy);
  RegionObjArr& cand = m_arrCandidates;
  if (cand.GetSize() > 1)
    MyQsort(cand.GetData(), static_cast<size_t>(cand.GetSize()), sizeof(RegionObj), Region_Horz_Compare);
  Remove_Base_Statistic(90, 80, 18, 70, light ? 1.0f : 1.8f, light ? 2.0f : 3.0f, 0.40001f, 0.60002f, m_skipMonox,
                        m_skipMonoy);
  if (cand.GetSize() > 1)
    MyQsort(cand.GetData(), static_cast<size_t>(cand.GetSize()), sizeof(RegionObj), Region_Horz_Compare);

  int found;
  {
    WordImgArr lines;
    FindAllCandidateGroup(lines, w, h);
    found = FindGoodPlate_RI_New(lines, m_arrGroups, mono, w, h) ? 1 : 0;
  }
  GetErrorObjectIngroup(m_arrGroups, m_arrCandidates);

  for (int i = 0; i < m_arrGroups.GetSize(); i++) {
    GroupCharacter& g = m_arrGroups[i];
    const int n = g.m_arrRegionID.GetSize();
    // Example: height 25, seven members, a ratio capped at 2 and a mean error of 5 give 2.5 + 3 +
    // 0 + 2 + 5 = 12.5, which survives the later cut at 10.
    float heightTerm = g.m_fCharHeight / 10.0f;
    float memberBonus = n > 3 ? 3.0f : 0.0f;
    float largeBonus = n >= 11 ? 2.0f : 0.0f;
    int bh = g.m_nBottom - g.m_nTop;
    float ratio = bh > 0 ? static_cast<float>(g.m_nRight - g.m_nLeft) / static_cast<float>(bh)
                         : static_cast<float>(g.m_nRight - g.m_nLeft);
    if (ratio > 2.0f) ratio = 2.0f;
    float e = 20.0f - g.m_fMeanError;
    // Mean errors of 20 or more add nothing.
    float errorTerm = e >= 0.0f ? e / 3.0f : 0.0f;
    g.m_fScore = heightTerm + memberBonus + largeBonus + ratio + errorTerm;
  }

  if (m_arrGroups.GetSize() > 0) {
    CArray<DATARAWPOS, DATARAWPOS> pairs;
    pairs.SetSize(m_arrGroups.GetSize());
    for (int i = 0; i < m_arrGroups.GetSize(); i++) {
      pairs[i].m_fScore = m_arrGroups[i].m_fScore;
      pairs[i].m_nIndex = i;
    }
    if (pairs.GetSize() > 1)
      MyQsort(pairs.GetData(), static_cast<size_t>(pairs.GetSize()), sizeof(DATARAWPOS), AC_Compare_Text);
    const int nOut = std::min(m_arrGroups.GetSize(), 3);
    out.SetSize(nOut);
    for (int k = 0; k < nOut; k++) {
      GroupCharacter& g = m_arrGroups[pairs[k].m_nIndex];
      // Each chosen group is expanded before it is copied out.
      ExpentForSegment(mono, w, h, m_arrCandidates, g);
      out[k] = g;
    }
  }

  int i = 0;
  while (i < out.GetSize()) {
    if (out[i].m_fScore < 10.0f)
      out.RemoveAt(i);
    else
      i++;
  }
  RemoveDuplicates(out);
  return out.GetSize() == 0 ? 1 : found;
}

// Reads the settings once and rebuilds the grey and work buffers at the image size on every call.
// It then runs DetectText and stores each region as a position and size for GetResult. When pOut
// is given, it receives the full records. Unusable images clear both outputs.
void CLocatePlate::Process(cv::Mat& image, CArray<TextRawRegion, TextRawRegion&>* pOut) {
  // Only 8-bit grey or three-channel images carry pixels this entry can read.
  if (image.empty() || image.dims != 2 || image.depth() != CV_8U ||
      (image.channels() != 1 && image.channels() != 3)) {
    m_vecResults.clear();
    if (pOut != nullptr) pOut->SetSize(0);
    return;
  }
  if (m_bIniNotRead) {
    // Terminating the last byte keeps the settings parse inside the buffer.
    m_szIniText[sizeof(m_szIniText) - 1] = '\0';
    if (ReadIniFile(m_szIniText, m_nIniTextLen) == 0) {
      std::printf("Load Ini Faild");
    } else {
      m_bIniNotRead = 0;
    }
  }
  m_nWidth = image.cols;
  m_nHeight = image.rows;
  const size_t nPix = static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight);
  delete[] m_pGray;
  m_pGray = nullptr;
  delete[] m_pWork;
  m_pWork = nullptr;
  m_pGray = new unsigned char[nPix];
  m_pWork = new unsigned char[nPix];

  ConvertMatToByteArray(image, m_pMatBytes);
  // Three-channel images are converted using the row stride; grey images are copied as width *
  // height bytes.
  if (image.channels() == 3)
    Convert2Gray(m_pMatBytes, m_nWidth, m_nHeight, static_cast<int>(image.step[0]), m_pGray);
  else
    std::memcpy(m_pGray, m_pMatBytes, nPix);

  CArray<TextRawRegion, TextRawRegion&> regions;
  DetectText(regions, m_pGray, m_pWork, m_nWidth, m_nHeight);

  m_vecResults.clear();
  for (int i = 0; i < regions.GetSize(); i++) {
    const TextRawRegion& r = regions[i];
    qelLPRDetectResult rec;
    rec.m_nX = r.m_nLeft;
    rec.m_nY = r.m_nTop;
    // Width and height are right minus left and bottom minus top, with no added pixel.
    rec.m_nWidth = r.m_nRight - r.m_nLeft;
    rec.m_nHeight = r.m_nBottom - r.m_nTop;
    m_vecResults.push_back(rec);
  }
  if (pOut != nullptr) {
    pOut->SetSize(regions.GetSize());
    for (int i = 0; i < regions.GetSize(); i++) (*pOut)[i] = regions[i];
  }
}

// Returns a copy of the results of the last Process call.
std::vector<qelLPRDetectResult> CLocatePlate::GetResult() { return std::vector<qelLPRDetectResult>(m_vecResults); }
