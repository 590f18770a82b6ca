// Inner loops of the classifiers' forward passes. Every sum is one chain of
// fused multiply-adds (std::fma: exactly rounded) in the order the layer
// defines, however many sums run side by side, so the results are the same
// bits whether fma is the processor's instruction or the maths library's
// function. The same source (NetKernelsBody.h) is built twice: plainly, and
// on x86 also with the FMA instruction set (NetKernelsFma.cpp), which is
// chosen at run time when the processor has it.
#ifndef ZIZ_URO_CHARRECOG_NETKERNELS_H
#define ZIZ_URO_CHARRECOG_NETKERNELS_H

namespace netkernels {

struct Kernels {
  // sums[j] = rows[j][n] + a[0] * rows[j][0] + ... + a[n - 1] * rows[j][n - 1]
  // for j < nRows: the fully connected network's layers (bias last in each row).
  void (*denseRows)(const double* a, double* const* rows, int nRows, int n, double* sums);
  // out[j] = bias[j] + a[0] * w[0][j] + ... + a[nIn - 1] * w[nIn - 1][j] for
  // j < nOut, negatives replaced by 0 when relu: the convolutional network's
  // fully connected layers.
  void (*denseCols)(const float* a, float* const* w, int nIn, int nOut, const float* bias, float* out, bool relu);
  // Stride-1 convolution with zero padding and rectification, each output
  // starting at its bias and adding input * kernel over the row offsets, the
  // column offsets and the input channels in that order (see ConvoNetwork.h).
  void (*convolve)(float**** input, float**** kernel, const float* bias, float**** output, int batch, int width,
                   int height, int inChannels, int outChannels, int kernelWidth, int kernelHeight);
};

// The set the forward passes use: the FMA-instruction build when it exists
// and the processor supports it, else the plain one.
const Kernels& Chosen();
// The plain build.
const Kernels& Plain();
// The FMA-instruction build, or null when it is not built for this target
// or the processor lacks the instructions.
const Kernels* Fused();

}  // namespace netkernels

#endif
