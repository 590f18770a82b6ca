// Common interface of the character classifiers: loaded from a weight file
// and a map (label) file, then turning a binary character image into a label
// text, a class index and a score (0 certain .. 200 worthless).
#ifndef ZIZ_URO_CHARRECOG_NETWORK_H
#define ZIZ_URO_CHARRECOG_NETWORK_H

class CNetWork {
 public:
  CNetWork();
  virtual ~CNetWork();

  // Each returns 1 on success and 0 on failure; the base class does nothing.
  virtual int LoadWeights(const char* weightPath, const char* mapPath);
  virtual int LoadWeightsBinary(const char* weights, const char* map);
  virtual int SaveWeightsBinary(const char* weightPath, const char* mapPath);
  virtual int SaveWeightsText(const char* weightPath, const char* mapPath);
  // Classifies one image (one byte per pixel, ink 1, background 0); the
  // text buffer must hold at least 32 bytes. 1 when it predicted.
  virtual int PredictMono16(unsigned char* image, int width, int height, char* text, int& classIndex,
                            float& score);
  virtual int PredictMono16Opt(unsigned char* image, int width, int height, char* text, int& classIndex,
                               float& score);
  virtual int RecognizeChar(unsigned char* image, int width, int height, char* text, int* unused,
                            int& confidence, int threshold, int reserved1, int reserved2, int reserved3);
  virtual int GetID(const char* label);

  // Opens both files for reading and loads nothing; always 0.
  static int LoadWeightsAndInit(const char* weightPath, const char* mapPath);

  int m_nInWidth;
  int m_nInHeight;
  unsigned char m_bLoaded;
};

#endif
