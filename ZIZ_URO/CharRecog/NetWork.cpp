/*
 * Base classifier whose members are placeholders: each virtual method returns 0 without using its
 * arguments, and the constructor records no input size and nothing loaded.
 */
#include "NetWork.h"

#include <cstdio>

CNetWork::CNetWork() : m_nInWidth(0), m_nInHeight(0), m_bLoaded(0) {}

CNetWork::~CNetWork() {}

int CNetWork::LoadWeights(const char*, const char*) { return 0; }

int CNetWork::LoadWeightsBinary(const char*, const char*) { return 0; }

int CNetWork::SaveWeightsBinary(const char*, const char*) { return 0; }

int CNetWork::SaveWeightsText(const char*, const char*) { return 0; }

int CNetWork::PredictMono16(unsigned char*, int, int, char*, int&, float&) { return 0; }

int CNetWork::PredictMono16Opt(unsigned char*, int, int, char*, int&, float&) { return 0; }

int CNetWork::RecognizeChar(unsigned char*, int, int, char*, int*, int&, int, int, int, int) { return 0; }

int CNetWork::GetID(const char*) { return 0; }

// Either path may be null; any file that opens is closed at once, and the result is 0 in every
// case.
int CNetWork::LoadWeightsAndInit(const char* weightPath, const char* mapPath) {
  FILE* w = weightPath ? fopen(weightPath, "rt") : nullptr;
  FILE* m = mapPath ? fopen(mapPath, "rt") : nullptr;
  if (w) fclose(w);
  if (m) fclose(m);
  return 0;
}
