// Scripted stand-ins of the stages the locator's detection driver calls,
// linked in place of the real binarisations, blob search, line and group
// builders, member errors and widening. A test scripts the groups of every
// pass and reads back what reached the stages.
#ifndef TESTS_LOCATEPLATE_LOCATEDRIVERSCRIPT_H
#define TESTS_LOCATEPLATE_LOCATEDRIVERSCRIPT_H

#include <deque>
#include <vector>

namespace locatescript {

// One plate group as the group builder and the member errors leave it.
struct Group {
  float charHeight;
  int ids;  // length of the id list
  int left, right, top, bottom;
  float meanError;
  int tag;  // identifies the group in the driver's output (kept in m_nLineCount)
};

struct BinariseCall {
  bool white;  // MonoImageWhite, else MonoImage
  int window, threshold, stepX, stepY;
  unsigned char firstSource;  // first pixel of the image binarised
};

struct StatisticCall {
  int maxKeep, strongKeep, minHeight, maxHeight;
  float ratioLow, ratioHigh, fillLow, fillHigh;
  int stepX, stepY;
};

struct Script {
  // Answers: the groups of each pass, in pass order; no groups when exhausted.
  std::deque<std::vector<Group> > passes;
  // The widening moves the top offset to this value.
  int widenedTopOffset = 77;

  // What reached the stages.
  std::vector<float> stretchFractions;   // dark, bright per contrast stretch
  std::vector<BinariseCall> binarisations;
  std::vector<unsigned char> searchedFirst;  // first pixel of the binary image of each pass
  std::vector<int> searchSteps;              // stepX, stepY of each blob search
  std::vector<StatisticCall> statistics;
  std::vector<int> widened;  // tags of the widened groups, in call order
};

Script& Get();
void Reset();

}  // namespace locatescript

#endif
