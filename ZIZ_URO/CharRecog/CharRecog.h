// Character recognizer: owns up to four classifiers loaded from the model
// keys of the INI section "CharRecog" and reads one character image at a time
// through a chosen one, with an integer confidence (0 best .. 800) and an
// accept decision.
#ifndef ZIZ_URO_CHARRECOG_CHARRECOG_H
#define ZIZ_URO_CHARRECOG_CHARRECOG_H

#include "ConvoNetwork.h"
#include "MappingChar.h"
#include "NetWork.h"
#include "NeuralNetwork.h"

class CCharRecog {
 public:
  CCharRecog();
  ~CCharRecog();

  // Loads the networks named in section "CharRecog" of the NUL-terminated
  // INI text (length unused). 1 when the configuration loaded, else 0.
  int ReadIniFile(char* iniText, int length);
  // Puts a new network into slot 0..3 (".cnn" weight files give a
  // convolutional one) and loads it; the load's result.
  int InitAndLoadWegiht(char* weightPath, char* mapPath, int slot);
  // Reads one character (one byte per pixel, ink 1) with the network of slot
  // number idx (1-based), or of slot number alt when alt is not 0. text needs
  // 32 bytes. 1 when accepted (confidence below 70).
  int RecognizeChar(unsigned char* image, int width, int height, char* text, int* unused, int& confidence,
                    int alt, int idx);

  CNetWork* m_pNetwork[4];
  // Number of usable networks; read by the segmentation.
  int m_nNetworkCount;
  // 1 while slot 1 holds a successfully loaded convolutional network.
  unsigned char m_bSlot1Convo;

 private:
  CCharRecog(const CCharRecog&) = delete;
  CCharRecog& operator=(const CCharRecog&) = delete;
};

#endif
