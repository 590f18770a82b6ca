#include "CharRecog.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "MyIniFile.h"

namespace {

const char kSection[] = "CharRecog";
const unsigned long kPathSize = 260;
const int kSlots = 4;

bool IsConvoPath(const char* path) {
  const char* dot = strrchr(path, '.');
  return dot && strcmp(dot, ".cnn") == 0;
}

// Reads a file-name key into its buffer of kPathSize bytes. A value that
// does not fit is refused whole (a cut path could name another file): one
// line, an empty buffer and false.
bool ReadPath(const char* key, char* out, const char* text) {
  MyString value;
  if (IGetPrivateProfileValue(kSection, key, value, text, static_cast<int>(strlen(text))) &&
      static_cast<unsigned long>(value.m_nLen) >= kPathSize) {
    fprintf(stderr, "%s: file name of %d characters is longer than %lu: %.40s...\n", key, value.m_nLen,
            kPathSize - 1, value.m_pStr);
    out[0] = '\0';
    return false;
  }
  MyGetPrivateProfileString(kSection, key, "", out, kPathSize, text);
  return true;
}

}  // namespace

CCharRecog::CCharRecog() : m_pNetwork{nullptr, nullptr, nullptr, nullptr}, m_nNetworkCount(1), m_bSlot1Convo(0) {}

CCharRecog::~CCharRecog() {
  for (int i = 0; i < kSlots; ++i) {
    delete m_pNetwork[i];
    m_pNetwork[i] = nullptr;
  }
}

int CCharRecog::InitAndLoadWegiht(char* weightPath, char* mapPath, int slot) {
  if (slot < 0 || slot >= kSlots) return 0;
  delete m_pNetwork[slot];
  m_pNetwork[slot] = nullptr;
  const bool convo = weightPath && IsConvoPath(weightPath);
  if (convo)
    m_pNetwork[slot] = new CConvoNetwork();
  else
    m_pNetwork[slot] = new CNeuralNetwork();
  // A failed network stays in its slot (it predicts nothing).
  const int result = m_pNetwork[slot]->LoadWeights(weightPath, mapPath);
  if (slot == 1) m_bSlot1Convo = (convo && result == 1) ? 1 : 0;
  return result;
}

int CCharRecog::ReadIniFile(char* iniText, int /*length*/) {
  m_nNetworkCount = 1;
  if (!iniText) return 0;
  char weight[kPathSize];
  char map[kPathSize];
  // A file name too long for its buffer fails like a file that cannot be
  // loaded, without touching the slot.
  bool fits = ReadPath("Weight_OCR_FileName", weight, iniText);

  if (weight[0] != '\0' || !fits) {
    char provWeight[kPathSize];
    char provMap[kPathSize];
    fits = ReadPath("Map_OCR_FileName", map, iniText) && fits;
    bool provFits = ReadPath("Weight_OCRprov_FileName", provWeight, iniText);
    provFits = ReadPath("Map_OCRprov_FileName", provMap, iniText) && provFits;
    if (!fits || !InitAndLoadWegiht(weight, map, 0)) return 0;
    if (provFits && provMap[0] == '\0') return 1;
    if (provFits && InitAndLoadWegiht(provWeight, provMap, 1)) m_nNetworkCount = 2;
    return 1;
  }

  for (int i = 0; i < kSlots; ++i) {
    m_nNetworkCount = i;
    char key[64];
    snprintf(key, sizeof(key), "Weight_OCR%d_FileName", i);
    fits = ReadPath(key, weight, iniText);
    snprintf(key, sizeof(key), "Map_OCR%d_FileName", i);
    fits = ReadPath(key, map, iniText) && fits;
    if (fits && map[0] == '\0') return m_nNetworkCount != 0 ? 1 : 0;
    if (!fits || !InitAndLoadWegiht(weight, map, i)) {
      if (m_nNetworkCount == 3) {
        m_nNetworkCount = 2;
        return 1;
      }
      return m_nNetworkCount != 0 ? 1 : 0;
    }
    m_nNetworkCount = i + 1;
  }
  return 1;
}

int CCharRecog::RecognizeChar(unsigned char* image, int width, int height, char* text, int* /*unused*/,
                              int& confidence, int alt, int idx) {
  if (!text || idx < 1 || idx > kSlots || !m_pNetwork[idx - 1]) return 0;
  if (alt != 0 && (alt < 1 || alt > kSlots || !m_pNetwork[alt - 1])) return 0;
  float score = 200.0f;
  int classIndex = 0;
  if (alt != 0) {
    m_pNetwork[alt - 1]->PredictMono16(image, width, height, text, classIndex, score);
  } else {
    m_pNetwork[idx - 1]->PredictMono16(image, width, height, text, classIndex, score);
    if (text[0] == '!') {
      confidence = 200;
      return 0;
    }
  }
  // Never a confident reading from a score that is not a number.
  if (!std::isfinite(score) || std::fabs(score) > 1.0e8f) {
    confidence = 800;
    return 0;
  }
  confidence = static_cast<int>(score * 4.0f);
  return confidence <= 69 ? 1 : 0;
}
