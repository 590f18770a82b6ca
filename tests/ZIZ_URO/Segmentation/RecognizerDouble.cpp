// CCharRecog of the segmentation test programs: scripted answers, or the
// library's recognizer when nothing is scripted.
#include "RecognizerDouble.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "CharRecog.h"

// The library's recognizer, compiled here once more under the name
// RealCharRecog (same members, same layout), answers every unscripted call.
#undef ZIZ_URO_CHARRECOG_CHARRECOG_H
// With this macro in force, the included implementation defines RealCharRecog's members, so it
// does not clash with the CCharRecog members defined further down; the include guard was cleared
// just above so the class declaration is read again under the new name.
#define CCharRecog RealCharRecog
#include "CharRecog.cpp"
#undef CCharRecog

// Lent moves the network pointers and flags between the two classes, which relies on both having
// the same members; a size mismatch stops the build here.
static_assert(sizeof(RealCharRecog) == sizeof(CCharRecog), "the stand-in must keep the recognizer's layout");

namespace recog_double {
namespace {

const int kSlots = 4;

// One script shared by every CCharRecog in the process; Reset replaces the whole object with a
// fresh one.
struct State {
  Reader reader;
  int slots = kSlots;
  bool loadScripted = false;
  int loadResult = 0;
  int loadCount = 1;
  unsigned char loadConvo = 0;
  std::vector<Call> calls;
  int readIniCalls = 0;
};

State& Get() {
  static State state;
  return state;
}

// Lends the networks of a CCharRecog to a RealCharRecog for one call.
class Lent {
 public:
  explicit Lent(CCharRecog& owner) : m_owner(owner) {
    for (int i = 0; i < kSlots; ++i) m_real.m_pNetwork[i] = owner.m_pNetwork[i];
    m_real.m_nNetworkCount = owner.m_nNetworkCount;
    m_real.m_bSlot1Convo = owner.m_bSlot1Convo;
  }
  // Hands back whatever pointers the library call left (a load may have replaced them) and clears
  // m_real's copies, so the networks stay owned by m_owner alone.
  ~Lent() {
    for (int i = 0; i < kSlots; ++i) {
      m_owner.m_pNetwork[i] = m_real.m_pNetwork[i];
      m_real.m_pNetwork[i] = nullptr;
    }
    m_owner.m_nNetworkCount = m_real.m_nNetworkCount;
    m_owner.m_bSlot1Convo = m_real.m_bSlot1Convo;
  }
  RealCharRecog& operator*() { return m_real; }

 private:
  CCharRecog& m_owner;
  RealCharRecog m_real;
};

}  // namespace

int Call::InkCount() const {
  int n = 0;
  for (unsigned char v : image) n += v != 0 ? 1 : 0;
  return n;
}

void Reset() { Get() = State(); }

void SetReader(Reader reader) { Get().reader = std::move(reader); }

// The position lives in a shared_ptr because the lambda is not mutable and std::function may copy
// it; every copy advances one counter. Example: {A, B} gives A, B, then `after` for every later
// call.
void ReadInOrder(std::vector<Reading> readings, Reading after) {
  auto next = std::make_shared<size_t>(0);
  SetReader([readings = std::move(readings), after = std::move(after), next](const Call&) {
    return *next < readings.size() ? readings[(*next)++] : after;
  });
}

// Example: rules 10x20 and 11x20 with tolerance 0 and a call of 11x20 give distances 1 and 0, so
// the second rule answers. The strict < keeps the earlier rule on ties.
void ReadBySize(std::vector<SizeRule> rules, int tolerance, Reading otherwise) {
  SetReader([rules = std::move(rules), tolerance, otherwise = std::move(otherwise)](const Call& call) {
    int best = -1;
    int bestDistance = INT_MAX;
    for (size_t i = 0; i < rules.size(); ++i) {
      const int d = std::abs(rules[i].width - call.width) + std::abs(rules[i].height - call.height);
      if (d <= tolerance && d < bestDistance) {
        best = static_cast<int>(i);
        bestDistance = d;
      }
    }
    return best >= 0 ? rules[best].reading : otherwise;
  });
}

void SetSlots(int slots) { Get().slots = slots; }

void ScriptLoad(int result, int networkCount, unsigned char slot1Convo) {
  State& s = Get();
  s.loadScripted = true;
  s.loadResult = result;
  s.loadCount = networkCount;
  s.loadConvo = slot1Convo;
}

const std::vector<Call>& Calls() { return Get().calls; }

int ReadIniCalls() { return Get().readIniCalls; }

}  // namespace recog_double

using recog_double::Get;

CCharRecog::CCharRecog() : m_pNetwork{nullptr, nullptr, nullptr, nullptr}, m_nNetworkCount(1), m_bSlot1Convo(0) {}

// The owner deletes all four slots, including networks a lent load stored.
CCharRecog::~CCharRecog() {
  for (int i = 0; i < recog_double::kSlots; ++i) {
    delete m_pNetwork[i];
    m_pNetwork[i] = nullptr;
  }
}

int CCharRecog::InitAndLoadWegiht(char* weightPath, char* mapPath, int slot) {
  recog_double::Lent real(*this);
  return (*real).InitAndLoadWegiht(weightPath, mapPath, slot);
}

int CCharRecog::ReadIniFile(char* iniText, int length) {
  recog_double::State& s = Get();
  // Counted whether or not loading is scripted.
  ++s.readIniCalls;
  if (s.loadScripted) {
    m_nNetworkCount = s.loadCount;
    m_bSlot1Convo = s.loadConvo;
    return s.loadResult;
  }
  recog_double::Lent real(*this);
  return (*real).ReadIniFile(iniText, length);
}

int CCharRecog::RecognizeChar(unsigned char* image, int width, int height, char* text, int* unused,
                              int& confidence, int alt, int idx) {
  recog_double::State& s = Get();
  // Without a reader the loaded networks answer, and the call is not logged.
  if (!s.reader) {
    recog_double::Lent real(*this);
    return (*real).RecognizeChar(image, width, height, text, unused, confidence, alt, idx);
  }
  // Out-of-range slots return 0 before logging and leave text and confidence untouched.
  if (!text || idx < 1 || idx > s.slots) return 0;
  if (alt != 0 && (alt < 1 || alt > s.slots)) return 0;

  recog_double::Call call{width, height, alt, idx, {}};
  if (image != nullptr && width > 0 && height > 0)
    call.image.assign(image, image + static_cast<size_t>(width) * static_cast<size_t>(height));
  const recog_double::Reading reading = s.reader(call);
  s.calls.push_back(std::move(call));

  // Text is cut to 31 characters plus the terminator, so callers need at least 32 bytes.
  const size_t n = reading.text.size() < 31 ? reading.text.size() : 31;
  std::memcpy(text, reading.text.data(), n);
  text[n] = '\0';
  // "!" forces confidence 200 only when alt is 0; with another alt it follows the scripted
  // confidence.
  if (alt == 0 && text[0] == '!') {
    confidence = 200;
    return 0;
  }
  confidence = reading.confidence;
  // Confidence 69 gives 1, and 70 gives 0.
  return confidence <= 69 ? 1 : 0;
}
