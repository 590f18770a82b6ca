// Run-time override of eight tuning values of the locator and the
// segmentation parameter record.
#include "EngineProcess.h"

int CEngineProcess::SetParamAlgorithm(int* values) {
  if (values == nullptr) return 0;
  // The ratio arrives in hundredths; unlike the INI reader, as a signed value.
  m_pLocatePlate->m_sootn_ngca_max = static_cast<float>(values[0]) / 100.0f;
  m_pLocatePlate->m_vyso_tot = values[1];
  m_pLocatePlate->m_vyso_tod = values[2];
  m_pLocatePlate->m_ngag_tod = values[3];
  CImageUtility* record = m_pSegmentation->m_pImageUtility;
  record->MaxWidthForGetChar = values[4];
  record->NumCharMajarity = values[5];
  record->MaxGrayforMono = values[6];
  record->MaxLenghtForCut = values[7];
  return 1;
}
