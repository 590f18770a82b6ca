// model_export: turns the trainer's binary networks into the text model files
// the recognizer loads, with the networks' own loaders and writers, and proves
// the export exact: each written file, loaded back through CCharRecog, must
// give the trainer's own class for every held-back pattern.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CharRecog.h"

namespace {

// Reads the whole file as raw bytes. It returns false only when the file cannot be opened, so an
// empty file gives true with an empty out.
bool ReadFile(const std::string& path, std::vector<char>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// One held-back record: the 256-byte pattern, then the true class and the classes the trainer's
// fully connected and convolutional networks gave it.
struct HeldOut {
  unsigned char pattern[256];
  int truth, fc, cnn;
};

// The file is "ZHLD", a 4-byte count in host byte order, then count records of 256 + 12 bytes. The
// size must match exactly: a count of 3 needs 8 + 3 * 268 = 812 bytes, and one byte more or less
// is refused. A count of 0 in an 8-byte file passes here, and main refuses it.
bool ReadHeldOut(const std::string& path, std::vector<HeldOut>& out) {
  std::vector<char> bytes;
  if (!ReadFile(path, bytes) || bytes.size() < 8 || std::memcmp(bytes.data(), "ZHLD", 4) != 0) return false;
  unsigned count = 0;
  std::memcpy(&count, bytes.data() + 4, 4);
  const size_t record = 256 + 12;
  if (bytes.size() != 8 + record * count) return false;
  out.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    const char* p = bytes.data() + 8 + record * i;
    std::memcpy(out[i].pattern, p, 256);
    std::memcpy(&out[i].truth, p + 256, 4);
    std::memcpy(&out[i].fc, p + 260, 4);
    std::memcpy(&out[i].cnn, p + 264, 4);
  }
  return true;
}

// Class of one pattern through the recognizer's network of the slot: the
// pattern (ink 0) handed over as the 16 x 16 character image (ink 1) that
// the network turns back into the same pattern.
int ClassOf(CCharRecog& recog, int slot, const unsigned char* pattern, std::string& text) {
  // Pattern bytes equal to 0 (ink) become 1 and all others become 0, giving the 0/1 image the
  // network expects.
  unsigned char image[256];
  for (int i = 0; i < 256; ++i) image[i] = pattern[i] == 0 ? 1 : 0;
  char label[32] = {0};
  int cls = -1;
  float score = 200.0f;
  // A failed prediction returns -2, which main compares against the expected classes like any
  // other class.
  if (!recog.m_pNetwork[slot]->PredictMono16(image, 16, 16, label, cls, score)) return -2;
  text = label;
  return cls;
}

int Usage() {
  std::fprintf(stderr,
               "usage: model_export --from DIR --to DIR [--name NAME]\n"
               "Reads fc.bin, cnn.bin, labels.txt and heldout.bin written by train.py in\n"
               "the first folder, writes NAME_fc.txt, NAME.cnn and NAME_map.txt (default\n"
               "NAME ocr) into the second, and checks them on the held-back patterns.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string from, to, name = "ocr";
  // Each flag consumes the next argument. A flag given as the last argument, or any unknown word,
  // ends in Usage with status 2.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 < argc && a == "--from") from = argv[++i];
    else if (i + 1 < argc && a == "--to") to = argv[++i];
    else if (i + 1 < argc && a == "--name") name = argv[++i];
    else return Usage();
  }
  if (from.empty() || to.empty()) return Usage();

  const std::string labels = from + "/labels.txt";
  const std::string fcText = to + "/" + name + "_fc.txt";
  const std::string cnnText = to + "/" + name + ".cnn";
  const std::string mapText = to + "/" + name + "_map.txt";

  // Without held-back patterns nothing would prove the export: refuse
  // before anything is written.
  std::vector<HeldOut> held;
  if (!ReadHeldOut(from + "/heldout.bin", held)) {
    std::fprintf(stderr, "model_export: cannot read %s/heldout.bin\n", from.c_str());
    return 1;
  }
  if (held.empty()) {
    std::fprintf(stderr, "model_export: %s/heldout.bin holds no held-back patterns: nothing to prove the export on\n",
                 from.c_str());
    return 1;
  }

  // Both conversions write the same map path, so the convolutional one writes that file last.
  CNeuralNetwork fc;
  if (!fc.LoadWeightsBinary((from + "/fc.bin").c_str(), labels.c_str()) ||
      !fc.SaveWeightsText(fcText.c_str(), mapText.c_str())) {
    std::fprintf(stderr, "model_export: cannot convert %s/fc.bin\n", from.c_str());
    return 1;
  }
  std::vector<char> blob, labelText;
  if (!ReadFile(from + "/cnn.bin", blob) || !ReadFile(labels, labelText)) {
    std::fprintf(stderr, "model_export: cannot read %s/cnn.bin or its labels\n", from.c_str());
    return 1;
  }
  // The labels are NUL-terminated here because LoadWeightsBinary takes them as one C string.
  labelText.push_back('\0');
  CConvoNetwork cnn;
  if (!cnn.LoadWeightsBinary(blob.data(), blob.size(), labelText.data()) ||
      !cnn.SaveWeightsText(cnnText.c_str(), mapText.c_str())) {
    std::fprintf(stderr, "model_export: cannot convert %s/cnn.bin\n", from.c_str());
    return 1;
  }

  CCharRecog recog;
  // The paths are handed over as writable, NUL-terminated character copies of the strings.
  std::vector<char> fcPath(fcText.begin(), fcText.end()), cnnPath(cnnText.begin(), cnnText.end()),
      mapPath(mapText.begin(), mapText.end());
  fcPath.push_back('\0');
  cnnPath.push_back('\0');
  mapPath.push_back('\0');
  // Slot 0 gets the fully connected model and slot 1 the convolutional one. ClassOf indexes
  // m_pNetwork with the same slot numbers.
  if (!recog.InitAndLoadWegiht(fcPath.data(), mapPath.data(), 0) ||
      !recog.InitAndLoadWegiht(cnnPath.data(), mapPath.data(), 1)) {
    std::fprintf(stderr, "model_export: the written models do not load\n");
    return 1;
  }

  // same counts agreement with the trainer's class and decides the exit status; right counts
  // agreement with the true class and is only printed.
  int same[2] = {0, 0}, right[2] = {0, 0};
  for (const HeldOut& h : held) {
    std::string text;
    const int expected[2] = {h.fc, h.cnn};
    for (int slot = 0; slot < 2; ++slot) {
      const int cls = ClassOf(recog, slot, h.pattern, text);
      if (cls == expected[slot]) same[slot]++;
      if (cls == h.truth) right[slot]++;
    }
  }
  const char* names[2] = {"fully connected", "convolutional"};
  bool exact = true;
  for (int slot = 0; slot < 2; ++slot) {
    std::printf("%s: %d of %zu held-back patterns give the trainer's class, %d the true one\n", names[slot],
                same[slot], held.size(), right[slot]);
    // Every held-back pattern must match in both slots: 999 of 1000 gives exit status 1, and the
    // written files stay on disk.
    exact = exact && same[slot] == static_cast<int>(held.size());
  }
  std::printf("written: %s %s %s\n", fcText.c_str(), cnnText.c_str(), mapText.c_str());
  if (!exact) {
    std::fprintf(stderr, "model_export: the written models differ from the trainer's\n");
    return 1;
  }
  return 0;
}
