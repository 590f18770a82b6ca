// Classifier loaders: the fully connected network's text and binary weight
// files, the convolutional network's text file and in-memory blob, and
// their label (map) files. Byte 0 picks the loader and what the paths name;
// the rest is the weight bytes and the label bytes, split at a line "%%map".
// A network that loads must predict, and must load again, with the same
// predictions, from what its binary writer wrote.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "ConvoNetwork.h"
#include "FuzzSupport.h"
#include "NeuralNetwork.h"

namespace {

const char kMapMark[] = "\n%%map\n";

struct Prediction {
  int result;
  char text[32];
  int cls;
  float score;
};

// Images the recognizer hands over: 16 by 16 and other sizes, ink 1.
std::vector<std::vector<unsigned char>> Images(const std::string& seed) {
  std::vector<std::vector<unsigned char>> images;
  images.emplace_back(256, 0);
  std::vector<unsigned char> pattern(256);
  for (size_t i = 0; i < pattern.size(); ++i)
    pattern[i] = seed.empty() ? (i / 16 + i % 16) % 2 : static_cast<unsigned char>(seed[i % seed.size()] & 1);
  images.push_back(pattern);
  std::vector<unsigned char> tall(9 * 23);
  for (size_t i = 0; i < tall.size(); ++i) tall[i] = (i % 9 == 4 || i / 9 == 11) ? 1 : 0;
  images.push_back(tall);
  return images;
}

Prediction Predict(CNetWork& net, std::vector<unsigned char>& image, int index, bool opt) {
  static const int kSizes[][2] = {{16, 16}, {16, 16}, {9, 23}};
  Prediction p;
  std::memset(p.text, '#', sizeof p.text);
  p.cls = -99;
  p.score = -1.0f;
  const int w = kSizes[index][0], h = kSizes[index][1];
  p.result = opt ? net.PredictMono16Opt(image.data(), w, h, p.text, p.cls, p.score)
                 : net.PredictMono16(image.data(), w, h, p.text, p.cls, p.score);
  if (p.result == 1) FUZZ_CHECK(std::memchr(p.text, '\0', sizeof p.text) != nullptr);
  return p;
}

std::vector<Prediction> PredictAll(CNetWork& net, std::vector<std::vector<unsigned char>>& images, bool opt) {
  std::vector<Prediction> out;
  for (size_t i = 0; i < images.size(); ++i) out.push_back(Predict(net, images[i], static_cast<int>(i), opt));
  return out;
}

bool Same(const std::vector<Prediction>& a, const std::vector<Prediction>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].result != b[i].result) return false;
    if (a[i].result != 1) continue;
    if (a[i].cls != b[i].cls || std::strcmp(a[i].text, b[i].text) != 0) return false;
    if (!(a[i].score == b[i].score) && !(a[i].score != a[i].score && b[i].score != b[i].score)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  const uint8_t mode = in.U8();
  const std::string rest = in.Rest();
  const size_t cut = rest.find(kMapMark);
  const std::string weights = rest.substr(0, cut);
  const std::string labels = cut == std::string::npos ? std::string() : rest.substr(cut + sizeof kMapMark - 1);

  const std::string dir = fuzz::TempDir();
  const std::string folder = dir + "/folder.cnn";
  mkdir(folder.c_str(), 0700);
  std::string w = dir + "/weights", m = dir + "/labels";
  FUZZ_CHECK(fuzz::WriteFile(w, weights));
  FUZZ_CHECK(fuzz::WriteFile(m, labels));
  // Bits 3-5: a path names a folder, a missing file, or the map is left out.
  if (mode & 0x08) w = folder;
  if (mode & 0x10) m = (mode & 0x20) ? dir + "/absent" : folder;
  auto images = Images(labels);

  switch (mode % 4) {
    case 0:
    case 1: {
      CNeuralNetwork net;
      const int r = (mode % 4 == 0) ? net.LoadWeights(w.c_str(), m.c_str())
                                    : net.LoadWeightsBinary(w.c_str(), m.c_str());
      FUZZ_CHECK(r == 0 || r == 1);
      FUZZ_CHECK(r == net.m_bLoaded);
      const auto before = PredictAll(net, images, false);
      PredictAll(net, images, true);
      (void)net.GetID("A");
      if (r == 1 && net.m_nInput == 256) {
        const std::string wb = dir + "/round.bin", mb = dir + "/round_map.bin";
        FUZZ_CHECK(net.SaveWeightsBinary(wb.c_str(), mb.c_str()) == 1);
        CNeuralNetwork again;
        FUZZ_CHECK(again.LoadWeightsBinary(wb.c_str(), mb.c_str()) == 1);
        FUZZ_CHECK(Same(before, PredictAll(again, images, false)));
        net.SaveWeightsText((dir + "/round.txt").c_str(), (dir + "/round_map.txt").c_str());
      }
      break;
    }
    case 2:
    case 3: {
      CConvoNetwork net;
      int r;
      if (mode % 4 == 2) {
        r = net.LoadWeights(w.c_str(), m.c_str());
      } else {
        // The blob in a buffer of its exact size, the labels as a C string.
        std::vector<char> blob(weights.begin(), weights.end());
        r = net.LoadWeightsBinary(blob.empty() ? "" : blob.data(), blob.size(),
                                  (mode & 0x30) == 0x30 ? nullptr : labels.c_str());
      }
      FUZZ_CHECK(r == 0 || r == 1);
      FUZZ_CHECK(r == net.m_bLoaded);
      const auto before = PredictAll(net, images, false);
      if (r == 1) {
        const std::string wb = dir + "/round.bin", mb = dir + "/round_map.bin";
        FUZZ_CHECK(net.SaveWeightsBinary(wb.c_str(), mb.c_str()) == 1);
        const std::string blob = fuzz::ReadFile(wb), text = fuzz::ReadFile(mb);
        CConvoNetwork again;
        FUZZ_CHECK(again.LoadWeightsBinary(blob.data(), blob.size(), text.c_str()) == 1);
        FUZZ_CHECK(Same(before, PredictAll(again, images, false)));
        net.SaveWeightsText((dir + "/round.txt").c_str(), (dir + "/round_map.txt").c_str());
      }
      break;
    }
  }
  for (const char* f : {"weights", "labels", "round.bin", "round_map.bin", "round.txt", "round_map.txt"})
    unlink((dir + "/" + f).c_str());
  return 0;
}
