// Link-time stand-ins of the stages behind CLocatePlate::DetectText and
// SearchRawText; the driver itself is the real one.
#include "LocateDriverScript.h"

#include <cstring>

#include "qeLPRLocatePlate.h"

namespace locatescript {

Script& Get() {
  static Script script;
  return script;
}

// Assigning a fresh Script clears every recording and the scripted passes, and puts
// widenedTopOffset back to 77.
void Reset() { Get() = Script(); }

}  // namespace locatescript

using locatescript::Get;

// The stretch marks the copy it is given, so the binarisation shows which
// image it read.
int CLocatePlate::FilterExpansionsprings(unsigned char* image, int w, int h, float darkFraction,
                                         float brightFraction) {
  Get().stretchFractions.push_back(darkFraction);
  Get().stretchFractions.push_back(brightFraction);
  // Each pixel of the copy goes up by one and wraps at 255, so a flat grey 40 reads 41 when the
  // binarisation is given the stretched copy.
  for (long i = 0; i < static_cast<long>(w) * h; i++) image[i] = static_cast<unsigned char>(image[i] + 1);
  return 1;
}

void CLocatePlate::MonoImage(unsigned char* src, int w, int h, int window, int threshold, int stepX, int stepY,
                             unsigned char* dst) {
  // The source's first pixel is recorded before dst is filled; the fill byte 0x11 here and 0x22 in
  // the white form let FindAllChars tell which binary image each pass searched.
  Get().binarisations.push_back({false, window, threshold, stepX, stepY, src[0]});
  std::memset(dst, 0x11, static_cast<size_t>(w) * h);
}

void CLocatePlate::MonoImageWhite(unsigned char* src, long w, long h, int threshold, int window, int stepX,
                                  int stepY, unsigned char* dst) {
  Get().binarisations.push_back({true, window, threshold, stepX, stepY, src[0]});
  std::memset(dst, 0x22, static_cast<size_t>(w * h));
}

void CLocatePlate::FindAllChars(RegionObjArr& out, unsigned char* mono, int, int, int stepX, int stepY) {
  Get().searchedFirst.push_back(mono[0]);
  Get().searchSteps.push_back(stepX);
  Get().searchSteps.push_back(stepY);
  out.SetSize(0);
}

void CLocatePlate::Remove_Base_Statistic(int maxKeep, int strongKeep, int minHeight, int maxHeight, float ratioLow,
                                         float ratioHigh, float fillLow, float fillHigh, int stepX, int stepY) {
  Get().statistics.push_back(
      {maxKeep, strongKeep, minHeight, maxHeight, ratioLow, ratioHigh, fillLow, fillHigh, stepX, stepY});
}

bool CLocatePlate::FindAllCandidateGroup(WordImgArr& lines, int, int) {
  lines.SetSize(0);
  return true;
}

// Each call takes the next scripted pass; once the deque is empty it builds no groups and returns
// false.
bool CLocatePlate::FindGoodPlate_RI_New(WordImgArr&, ArrayGroupCharacter& groups, unsigned char*, int, int) {
  std::vector<locatescript::Group> pass;
  if (!Get().passes.empty()) {
    pass = Get().passes.front();
    Get().passes.pop_front();
  }
  groups.SetSize(static_cast<int>(pass.size()));
  for (size_t i = 0; i < pass.size(); i++) {
    GroupCharacter& g = groups[static_cast<int>(i)];
    const locatescript::Group& s = pass[i];
    // The tag rides in m_nLineCount so the driver's candidates can be matched back to the scripted
    // groups.
    g.m_nLineCount = static_cast<unsigned short>(s.tag);
    g.m_fCharHeight = s.charHeight;
    g.m_fScore = 0.0f;
    g.m_nLeft = s.left;
    g.m_nRight = s.right;
    g.m_nTop = s.top;
    g.m_nBottom = s.bottom;
    g.m_nTopOffset = 0;
    g.m_arrRegionID.SetSize(0);
    // Only the number of ids matters: ExpentForSegment copies it into m_nRegionCount.
    for (int k = 0; k < s.ids; k++) g.m_arrRegionID.Add(static_cast<DWORD>(k));
    // The member errors come with the group; the next stage only hands them on.
    g.m_fMeanError = s.meanError;
  }
  return groups.GetSize() > 0;
}

// Leaves the groups untouched, so the scripted meanError is what the score sees.
int CLocatePlate::GetErrorObjectIngroup(ArrayGroupCharacter&, RegionObjArr&) { return 1; }

int CLocatePlate::ExpentForSegment(unsigned char*, int, int, RegionObjArr&, GroupCharacter& group) {
  Get().widened.push_back(group.m_nLineCount);
  group.m_nRegionCount = group.m_arrRegionID.GetSize();
  group.m_nTopOffset = Get().widenedTopOffset;
  return 1;
}
