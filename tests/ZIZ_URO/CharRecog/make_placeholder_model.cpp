// Writes the placeholder model files: make_placeholder_model <output folder>
// (the repository's data/models). Not a test.
#include <cstdio>
#include <string>

#include "PlaceholderModel.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::string weights = dir + "/placeholder_fc.txt";
  const std::string map = dir + "/placeholder_map.txt";
  CNeuralNetwork net;
  BuildPlaceholderNetwork(net);
  if (!net.SaveWeightsText(weights.c_str(), map.c_str())) {
    fprintf(stderr, "cannot write %s or %s\n", weights.c_str(), map.c_str());
    return 1;
  }
  printf("wrote %s and %s\n", weights.c_str(), map.c_str());
  return 0;
}
