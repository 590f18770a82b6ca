// Scripted stand-in for the character recognizer, linked into the
// segmentation test programs in place of CCharRecog.
//
// Unscripted (after Reset), every CCharRecog member behaves as the library's
// recognizer: models load from the configuration and characters are read by
// the loaded networks. A test scripts the readings (SetReader, ReadInOrder,
// ReadBySize) and, if it wants, the model loading (ScriptLoad); every
// RecognizeChar call is logged. Hold a recog_double::Guard in a test (or a
// fixture) so that the script ends with it.
#ifndef TESTS_SEGMENTATION_RECOGNIZERDOUBLE_H
#define TESTS_SEGMENTATION_RECOGNIZERDOUBLE_H

#include <functional>
#include <string>
#include <vector>

namespace recog_double {

// One answer of the recognizer: code text (at most 31 characters are kept)
// and confidence (0 certain .. 200; accepted at 69 or below).
struct Reading {
  std::string text;
  int confidence;
};

// One RecognizeChar call as the recognizer saw it.
struct Call {
  int width;
  int height;
  int alt;
  int idx;
  std::vector<unsigned char> image;  // width x height bytes, 1 = ink

  int InkCount() const;
};

using Reader = std::function<Reading(const Call&)>;

// Ends every script: the library's behaviour again, logs emptied.
void Reset();

// While a reader is set, RecognizeChar answers every call through it, with the
// library's rules around it: idx (and a non-zero alt) must name a slot
// 1..SetSlots(); a "!" answer with alt 0 gives confidence 200 and 0; else the
// result is 1 when the confidence is at most 69.
void SetReader(Reader reader);
// Answers the calls in order; calls beyond the list get `after`.
void ReadInOrder(std::vector<Reading> readings, Reading after = {"!", 200});
// Answers by the image size: the rule nearest in |dw| + |dh| within tolerance
// (the first on ties); other images get `otherwise`.
struct SizeRule {
  int width;
  int height;
  Reading reading;
};
void ReadBySize(std::vector<SizeRule> rules, int tolerance = 0, Reading otherwise = {"!", 200});
// Number of slots that hold a network while a reader is set (default 4).
void SetSlots(int slots);

// ReadIniFile then loads no files: it returns result and sets the network
// count and the convolutional flag of slot 1 as given.
void ScriptLoad(int result, int networkCount = 1, unsigned char slot1Convo = 0);

// Log of the RecognizeChar calls answered by a reader.
const std::vector<Call>& Calls();
// Number of ReadIniFile calls since the last Reset.
int ReadIniCalls();

// Resets on construction and destruction.
class Guard {
 public:
  Guard() { Reset(); }
  ~Guard() { Reset(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

}  // namespace recog_double

#endif
