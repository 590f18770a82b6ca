// Public interface of libzorlpr: the licence-plate recognizer a camera's
// video application drives frame by frame.
//
// Calling order: construct; SetIniFile; optionally SetDistLine and
// SetModeDayNight; per frame RunLPR, then GetResult (and GetEngineMessage)
// before the next RunLPR; destroy. Calls on one process must not overlap.
#ifndef ZORLPR_H
#define ZORLPR_H

#include <string>
#include <vector>

#define ZORLPR_API __attribute__((visibility("default")))

class CEngineProcess;

// One region of interest, frame pixels.
struct _tagZorLprRoi {
  int x;
  int y;
  int width;
  int height;
  double scale;  // resize factor applied to the region before the search; > 0
};

// Pixel-format codes of RunLPR (W x H frame):
//   1 I420  (Y, U, V planes)        W*H*3/2 bytes
//   2 YV12  (Y, V, U planes)        W*H*3/2 bytes
//   3 NV12  (Y, interleaved U V)    W*H*3/2 bytes
//   4 NV21  (Y, interleaved V U)    W*H*3/2 bytes
//   5 UYVY  (packed 4:2:2)          W*H*2 bytes
//   6 BGR   (packed, 3 bytes/pixel) W*H*3 bytes
//   7 grey  (8 bits/pixel)          W*H bytes
struct _tagZorLprParam {
  std::vector<_tagZorLprRoi> rois;  // processed in this order
  int pixelFormat;
};

// Speed calibration: camera height and two image rows with their ground distances.
struct _tagZorLprDistLine {
  float cameraHeight;
  int row1;
  float distance1;
  int row2;
  float distance2;
};

// One reported vehicle.
struct _tagZorLprOutput {
  std::string timeString;               // "%Y%m%d_%H%M%S_mmm"
  std::string plateText;                // UTF-8 Korean
  std::vector<unsigned char> jpegImage; // JPEG of the plate, at most 200 x 65
  std::vector<unsigned char> rawImage;  // bytes of the snapshot, when configured
  int x = 0;                            // plate rectangle, frame pixels
  int y = 0;
  int width = 0;
  int height = 0;
  int speed = 0;                        // km/h, 0 = not measured
  int direction = 0;                    // 1 = moved up the image
  int roiIndex = 0;                     // index among the valid regions of RunLPR
};

class ZORLPR_API CZorLpr {
 public:
  CZorLpr();
  ~CZorLpr();

  // 1 when this call loaded the configuration; once loaded, later calls only
  // re-read the debug flag and return 0.
  int SetIniFile(const char* path);
  // 0 on a null record, a camera height of 0 or two equal rows.
  int SetDistLine(_tagZorLprDistLine* distLine);
  void SetModeDayNight(bool enable, int mode);
  void Reserved1(void* p);
  void Reserved2(void* p);
  void Reserved3(void* p);

  // 1 when every region was valid and every region was processed.
  int RunLPR(const unsigned char* frame, int width, int height, _tagZorLprParam* param);
  // Resizes out to 10 records and writes the vehicles reported by the last
  // RunLPR into the first count of them.
  void GetResult(std::vector<_tagZorLprOutput>& out, int& count);
  // code 1 / detail 0: last plate too narrow; code 1 / detail 1: too wide;
  // code 2 / detail 0: last region too small; 0 / 0: nothing to say.
  void GetEngineMessage(int& code, int& detail);

 private:
  CZorLpr(const CZorLpr&) = delete;
  CZorLpr& operator=(const CZorLpr&) = delete;

  CEngineProcess* m_pEngine;
};

// Recognizer codes to UTF-8 Korean text.
ZORLPR_API std::string ConvertEngToKor(std::string& text);
// Korean tokens of a converted text to their percent-encoded UTF-8 form.
ZORLPR_API std::string ConvertKorToUrlEncoding(std::string& text);
// Plate-syntax test of a text in recognizer codes.
ZORLPR_API bool CheckTrueChar(std::string& text);
// Current local time "%Y%m%d_%H%M%S", with "_" and milliseconds when asked.
ZORLPR_API std::string GetTime_pretty(bool withMillis);

#endif
