// The placeholder character network of the bundled configuration: a valid
// 16 by 16 model that reads nothing. Both classes are labelled "!" and all
// weights are zero, so every character is rejected (each class has
// probability 0.5).
#ifndef TESTS_CHARRECOG_PLACEHOLDERMODEL_H
#define TESTS_CHARRECOG_PLACEHOLDERMODEL_H

#include <cstring>

#include "NeuralNetwork.h"

inline void BuildPlaceholderNetwork(CNeuralNetwork& net) {
  net.m_nInput = 256;
  net.m_nHidden = 1;
  net.m_nOutput = 2;
  net.InitMem();
  net.m_nInWidth = 16;
  net.m_nInHeight = 16;
  strcpy(net.m_ppLabel[0], "!");
  strcpy(net.m_ppLabel[1], "!");
}

#endif
