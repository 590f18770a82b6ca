/*
 * Builds synthetic plate clips and reduces what the recognizer makes of them to one 64-bit hash,
 * so that two runs can be compared by a single value. RenderClips renders each vehicle's frames
 * with plate_render, optionally pastes lettering clutter that stays clear of the plates, and packs
 * every frame in the requested camera layout. RunReports feeds the clips through one CZorLpr and
 * hashes every report; RunStages instead drives the locator, segmentation and stage reader
 * directly on the grey plane and hashes their records field by field. Both take their regions from
 * RegionsOf and their configuration from ConfigText, written to a TempIni that exists only for the
 * call.
 */
#include "FrameCheck.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "FrameLayout.h"
#include "PlateRender.h"
#include "RoadCheck.h"
#include "Segmentation.h"
#include "ZorLpr.h"
#include "qeLPRLocatePlate.h"

namespace framecheck {

namespace {

// ---- clutter: lines of glyphs on light paper, like signs and lettering ----

class Draw {
 public:
  explicit Draw(uint32_t seed) : m_gen(seed) {}
  // Inclusive range by modulo on one raw word: Int(3, 8) yields 3 to 8. hi must be at least lo.
  int Int(int lo, int hi) { return lo + static_cast<int>(m_gen() % static_cast<uint32_t>(hi - lo + 1)); }
  uint32_t Word() { return m_gen(); }

 private:
  std::mt19937 m_gen;  // raw words only: the same on every standard library
};

struct Sticker {
  cv::Mat grey;
  cv::Point at;
};

// Lines of 3 to 8 glyphs, 10 to 40 pixels high, one line per 20,000 pixels
// of the frame, none within a character height of a plate of the clip.
std::vector<Sticker> Clutter(uint32_t seed, cv::Size size, const plate_render::Sequence& seq) {
  // Each plate is grown by its character height on every side: a 100x30 plate at (50,60) with
  // height 20 becomes (30,40) 140x70.
  std::vector<cv::Rect> clear;
  for (const plate_render::Frame& f : seq.frames) {
    const int m = f.truth.charHeight;
    clear.push_back(cv::Rect(f.truth.plate.x - m, f.truth.plate.y - m, f.truth.plate.width + 2 * m,
                             f.truth.plate.height + 2 * m));
  }
  std::vector<std::string> codes;
  for (char d = '0'; d <= '9'; ++d) codes.push_back(std::string(1, d));
  for (const std::string& u : plate_render::UsageCodes()) codes.push_back(u);
  const int fonts = static_cast<int>(plate_render::Fonts().size());
  if (fonts == 0) throw std::runtime_error("framecheck: no fonts for the clutter");

  // Clutter has its own generator, derived from the clip's seed, so the same seed always gives the
  // same clutter.
  Draw draw(seed ^ 0x9e3779b9u);
  std::vector<Sticker> out;
  // Integer division: a 640x480 frame gives 307200 / 20000 = 15 lines. A line that is rejected
  // below has still used its draws, so the lines after it do not change.
  const int lines = size.area() / 20000;
  for (int l = 0; l < lines; ++l) {
    const int h = draw.Int(10, 40), n = draw.Int(3, 8), font = draw.Int(0, fonts - 1);
    const int x0 = draw.Int(0, size.width - 1), y0 = draw.Int(0, size.height - 1);
    std::vector<Sticker> line;
    int x = x0;
    for (int k = 0; k < n; ++k) {
      const std::string& code = codes[static_cast<size_t>(draw.Int(0, static_cast<int>(codes.size()) - 1))];
      // Digits are h/2 wide and other codes h*11/20: for h = 40 that is 20 or 22, each glyph image
      // 2 pixels larger in both directions, and the next glyph starts h/8 = 5 pixels further on.
      const int w = code.size() == 1 && code[0] >= '0' && code[0] <= '9' ? h / 2 : h * 11 / 20;
      line.push_back({plate_render::RenderGlyph(code, font, cv::Size(w + 2, h + 2), draw.Word()), cv::Point(x, y0)});
      x += w + 2 + h / 8;
    }
    const cv::Rect box(x0, y0, x - x0, h + 2);
    // A line is kept whole or dropped whole; it is kept only if it lies fully inside the frame and
    // touches no cleared rectangle, and Paste writes without bounds checks.
    bool free = box.br().x <= size.width && box.br().y <= size.height;
    for (const cv::Rect& c : clear) free = free && (box & c).area() == 0;
    if (free) out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

void Paste(cv::Mat& bgr, const std::vector<Sticker>& stickers) {
  for (const Sticker& s : stickers)
    for (int y = 0; y < s.grey.rows; ++y)
      for (int x = 0; x < s.grey.cols; ++x) {
        const uchar g = s.grey.at<uchar>(y, x);
        // Clutter overwrites the frame with its grey level in all three channels; nothing is
        // blended.
        bgr.at<cv::Vec3b>(s.at.y + y, s.at.x + x) = cv::Vec3b(g, g, g);
      }
}

std::vector<unsigned char> Camera(const cv::Mat& bgr, int format) {
  std::vector<unsigned char> frame;
  std::string error;
  // A bad format or an odd size becomes an exception instead of an error string.
  if (!framelayout::BuildFrame(bgr, format, frame, error)) throw std::invalid_argument("framecheck: " + error);
  return frame;
}

// Clears the low bit: 7 becomes 6 and 6 stays 6.
int Even(int v) { return v & ~1; }

// The configuration text in a file of its own for the loaders that take a
// path; removed with the object.
class TempIni {
 public:
  explicit TempIni(const std::string& text) {
    char name[] = "/tmp/framecheck_XXXXXX";
    const int fd = mkstemp(name);
    // If the file cannot be made, the path stays empty; callers treat an empty Path as a failed
    // load.
    if (fd < 0) return;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    m_path = name;
    if (!written) m_path.clear();
  }
  // Only a path that was kept is removed.
  ~TempIni() {
    if (!m_path.empty()) unlink(m_path.c_str());
  }
  // Copies are deleted so the file is unlinked exactly once.
  TempIni(const TempIni&) = delete;
  TempIni& operator=(const TempIni&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// ---- hashing of the stages' records ----

void HashRect(Hash& h, const CRect& r) {
  h.Int(r.left);
  h.Int(r.top);
  h.Int(r.right);
  h.Int(r.bottom);
}

void HashGroup(Hash& h, const GroupCharacter& g) {
  h.Int(g.m_nLineCount);
  h.Float(g.m_fCharHeight);
  h.Float(g.m_fCharWidth);
  for (float m : g.m_measure) h.Float(m);
  h.Int(g.m_nLeft);
  h.Int(g.m_nRight);
  h.Int(g.m_nTop);
  h.Int(g.m_nBottom);
  h.Int(g.m_nTopOffset);
  HashRect(h, g.m_rcPlate);
  h.Int(g.m_nRegionCount);
  // Array sizes are hashed before their elements, so arrays of different lengths cannot run into
  // the same byte stream.
  h.Int(g.m_arrRegionID.GetSize());
  for (int i = 0; i < g.m_arrRegionID.GetSize(); ++i) h.Int(g.m_arrRegionID[i]);
  h.Int(g.m_arrRect.GetSize());
  for (int i = 0; i < g.m_arrRect.GetSize(); ++i) HashRect(h, g.m_arrRect[i]);
}

void HashRegions(Hash& h, const RegionObjArr& arr) {
  h.Int(arr.GetSize());
  for (int i = 0; i < arr.GetSize(); ++i) {
    const RegionObj& r = arr[i];
    h.Int(r.m_nMark);
    h.Int(r.m_byAux1);
    h.Int(r.m_byAux2);
    h.Int(r.m_nPixelCount);
    h.Int(r.m_nLeft);
    h.Int(r.m_nRight);
    h.Int(r.m_nTop);
    h.Int(r.m_nBottom);
    h.Int(r.m_nExtra);
  }
}

void HashReading(Hash& h, const OcrCandidate& c) {
  h.Int(c.m_nScore);
  h.Int(c.m_nCode);
  // Reads the text up to its first NUL, but never past the fixed buffer when there is none.
  h.Text(std::string(c.m_szText, strnlen(c.m_szText, sizeof c.m_szText)));
  h.Int(c.m_nUsed);
}

// Every field of an object but its scratch rectangles and container pointer.
void HashObject(Hash& h, const CCharacterObj& o) {
  h.Int(o.m_nType);
  h.Int(o.m_byExtra);
  h.Int(o.m_nMeanGray);
  h.Int(o.m_nPixelCount);
  h.Int(o.m_nLeft);
  h.Int(o.m_nRight);
  h.Int(o.m_nTop);
  h.Int(o.m_nBottom);
  h.Int(o.m_nExtraIndex);
  // Only whether the pointer is set is hashed, since an address differs from run to run.
  h.Int(o.m_pContainer != nullptr);
  h.Int(o.m_byExtraA);
  h.Int(o.m_byExtraB);
  h.Int(o.m_nStickTop);
  h.Int(o.m_nStickBottom);
  h.Int(o.m_nStickLeft);
  h.Int(o.m_nStickRight);
  h.Int(o.m_nPixelCount2);
  h.Float(o.m_fError);
  h.Int(o.m_byExtraC);
  h.Int(o.m_byExtraD);
  for (int v : o.m_nExtraValues) h.Int(v);
  h.Int(o.m_nOcrPass);
  h.Int(o.m_nExtraValue);
  for (float f : o.m_fFeature) h.Float(f);
  for (const OcrCandidate& c : o.m_arrCandidate) HashReading(h, c);
  h.Int(o.m_nCandidate);
  HashReading(h, o.m_best);
  h.Int(o.m_nBestIndex);
}

void HashImage(Hash& h, const unsigned char* p, int w, int hgt) {
  h.Int(w);
  h.Int(hgt);
  // A null or empty image adds only its dimensions.
  if (p != nullptr && w > 0 && hgt > 0) h.Bytes(p, static_cast<size_t>(w) * static_cast<size_t>(hgt));
}

// The locator's output and what its last pass left in its members.
void HashLocator(Hash& h, const CLocatePlate& loc, const CArray<TextRawRegion, TextRawRegion&>& regions,
                 const std::vector<unsigned char>& binary, int w, int hgt) {
  HashImage(h, binary.data(), w, hgt);
  HashRegions(h, loc.m_arrRawRegions);
  HashRegions(h, loc.m_arrCandidates);
  h.Int(loc.m_arrGroups.GetSize());
  for (int i = 0; i < loc.m_arrGroups.GetSize(); ++i) HashGroup(h, loc.m_arrGroups[i]);
  h.Int(loc.m_arrRegionFlag.GetSize());
  for (int i = 0; i < loc.m_arrRegionFlag.GetSize(); ++i) h.Int(loc.m_arrRegionFlag[i]);
  h.Int(regions.GetSize());
  for (int i = 0; i < regions.GetSize(); ++i) HashGroup(h, regions[i]);
}

// One candidate's segmentation: its result and the object's state after it
// (not the line anchors, which have no value before a row sets them).
void HashSegmentation(Hash& h, int result, const CArray<SegmentText, SegmentText&>& segments,
                      const CSegmentation& seg) {
  h.Int(result);
  if (result != 0) {
    // segments[0] is read only when the result is nonzero.
    const SegmentText& s = segments[0];
    h.Text(std::string(s.m_szText, strnlen(s.m_szText, sizeof s.m_szText)));
    HashRect(h, s.m_rcPlate);
    h.Float(s.m_fConfidence);
    h.Int(s.m_nSegValue);
  }
  // All three images are hashed at the segmentation's current width and height.
  HashImage(h, seg.m_pGray, seg.m_nWidth, seg.m_nHeight);
  HashImage(h, seg.m_pBinary, seg.m_nWidth, seg.m_nHeight);
  HashImage(h, seg.m_pBinaryChar, seg.m_nWidth, seg.m_nHeight);
  h.Int(seg.m_arrRawObj.GetSize());
  for (int i = 0; i < seg.m_arrRawObj.GetSize(); ++i) HashObject(h, seg.m_arrRawObj[i]);
  for (const SegCharResult& r : seg.m_Result) {
    h.Text(r.m_strText);
    h.Float(r.m_fConfidence);
    h.Int(r.m_bFirstRow);
    h.Int(r.m_nLeft);
    h.Int(r.m_nTop);
    h.Int(r.m_nRight);
    h.Int(r.m_nBottom);
  }
  h.Text(std::string(seg.m_szPlateText, strnlen(seg.m_szPlateText, sizeof seg.m_szPlateText)));
  h.Float(seg.m_fConfidence);
  h.Int(seg.m_nSegValue);
  HashRect(h, seg.m_rcPlate);
  HashRect(h, seg.m_rcPlateSrc);
  h.Int(seg.m_nRegionX);
  h.Int(seg.m_nRegionY);
  h.Int(seg.m_nRegionCutW);
  h.Int(seg.m_nRegionCutH);
  h.Double(seg.m_dRatioX);
  h.Double(seg.m_dRatioY);
  h.Double(seg.m_dLineAngle);
  h.Int(seg.m_bPlateWhite);
  h.Float(seg.m_fAngleRotate);
  h.Float(seg.m_fAngleShear);
  h.Int(seg.m_bRotated);
  h.Int(seg.m_bSheared);
}

// The stage reader's view of a candidate, with every object's container read
// again by the first network (text, class and the score's bits).
void HashSeen(Hash& h, const roadcheck::CandidateSeen& c, CNetWork* net) {
  h.Int(c.rect.x);
  h.Int(c.rect.y);
  h.Int(c.rect.width);
  h.Int(c.rect.height);
  h.Int(c.rows);
  h.Int(c.accepted);
  h.Int(c.finalObjects);
  h.Text(c.text);
  h.Int(static_cast<long long>(c.objects.size()));
  for (const roadcheck::ObjectSeen& o : c.objects) {
    h.Int(o.box.x);
    h.Int(o.box.y);
    h.Int(o.box.width);
    h.Int(o.box.height);
    h.Int(o.row);
    h.Int(o.width);
    h.Int(o.height);
    h.Text(o.text);
    h.Int(static_cast<long long>(o.container.size()));
    // An empty container adds only its size of zero.
    if (o.container.empty()) continue;
    h.Bytes(o.container.data(), o.container.size());
    if (net == nullptr) continue;
    // The network gets a copy, so whatever the call does to its buffer leaves o.container as it
    // was read.
    std::vector<unsigned char> image = o.container;
    char text[32] = {0};
    int cls = 0;
    float score = 0.0f;
    h.Int(net->PredictMono16(image.data(), o.width, o.height, text, cls, score));
    h.Text(std::string(text, strnlen(text, sizeof text)));
    h.Int(cls);
    h.Float(score);
  }
}

}  // namespace

const char* NameOf(Regions r) {
  switch (r) {
    case Regions::kLane: return "lane";
    case Regions::kWhole: return "whole";
    case Regions::kFour: return "four";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

const char* NameOf(Content c) {
  switch (c) {
    case Content::kPlate: return "plate";
    case Content::kEmpty: return "empty";
    case Content::kCluttered: return "clutter";
  }
  return "?";
}

const char* NameOf(Network n) { return n == Network::kConvolutional ? "cnn" : "fc"; }

std::string NameOf(const Case& c) {
  std::ostringstream s;
  s << c.size.width << "x" << c.size.height << " " << NameOf(c.regions) << " " << NameOf(c.content) << " "
    << NameOf(c.network);
  return s.str();
}

void Hash::Bytes(const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    // Byte by byte: xor into the low bits, then multiply by a fixed constant, wrapping at 64 bits.
    m_nValue ^= p[i];
    m_nValue *= 1099511628211ULL;
  }
}

void Hash::Int(long long v) {
  unsigned char b[8];
  // Bytes go out lowest first whatever the host order, so equal input gives equal hashes on any
  // machine; Int(-1) hashes eight 0xff bytes.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(static_cast<unsigned long long>(v) >> (8 * i));
  Bytes(b, 8);
}

void Hash::Float(float v) {
  uint32_t bits = 0;
  // The bit pattern is hashed, not the value, so 0.0 and -0.0 give different hashes.
  std::memcpy(&bits, &v, sizeof bits);
  Int(bits);
}

void Hash::Double(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  Int(static_cast<long long>(bits));
}

void Hash::Text(const std::string& s) {
  // The length prefix keeps "ab" then "c" apart from "a" then "bc".
  Int(static_cast<long long>(s.size()));
  Bytes(s.data(), s.size());
}

std::string Hex(uint64_t v) {
  char buf[24];
  // Always 16 lowercase hex digits, zero-padded.
  std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
  return buf;
}

std::vector<Clip> RenderClips(cv::Size size, Content content, const SetOptions& o) {
  if (o.vehicles < 1 || o.frames < 1 || o.flush < 0)
    throw std::invalid_argument("framecheck: vehicles and frames must be at least 1, flush at least 0");
  std::vector<Clip> clips;
  for (int v = 0; v < o.vehicles; ++v) {
    // Vehicle v uses seed o.seed + v and plate layout v % 4, cycling through four layouts.
    const uint32_t seed = o.seed + static_cast<uint32_t>(v);
    const plate_render::Layout layout = static_cast<plate_render::Layout>(v % 4);
    plate_render::SceneOptions so;
    so.frame = size;
    so.frames = o.frames;
    so.vehicle = content != Content::kEmpty;
    const plate_render::Sequence seq = plate_render::RenderSequence(seed, layout, so);
    std::vector<Sticker> stickers;
    // One set of stickers per clip, pasted on every frame of it, including the flush frames.
    if (content == Content::kCluttered) stickers = Clutter(seed, size, seq);
    Clip clip;
    clip.lane = seq.lane;
    for (const plate_render::Frame& f : seq.frames) {
      // The clone keeps the pasted clutter out of the rendered sequence.
      cv::Mat bgr = f.bgr.clone();
      Paste(bgr, stickers);
      clip.frames.push_back(Camera(bgr, o.format));
    }
    // Flush frames re-render the same seed and layout with no vehicle; an empty clip gets none.
    if (content != Content::kEmpty && o.flush > 0) {
      so.vehicle = false;
      so.frames = o.flush;
      for (const plate_render::Frame& f : plate_render::RenderSequence(seed, layout, so).frames) {
        cv::Mat bgr = f.bgr.clone();
        Paste(bgr, stickers);
        clip.flush.push_back(Camera(bgr, o.format));
      }
    }
    clips.push_back(std::move(clip));
  }
  return clips;
}

std::vector<cv::Rect> RegionsOf(Regions regions, const Clip& clip, cv::Size size) {
  const cv::Rect frame(0, 0, Even(size.width), Even(size.height));
  std::vector<cv::Rect> out;
  if (regions == Regions::kLane) {
    // The lane is clipped to the even-sized frame, then each value is made even: (101,50) 301x200
    // becomes (100,50) 300x200.
    const cv::Rect lane = clip.lane & frame;
    out.push_back(cv::Rect(Even(lane.x), Even(lane.y), Even(lane.width), Even(lane.height)));
  } else if (regions == Regions::kWhole) {
    out.push_back(frame);
  } else {
    for (int k = 0; k < 4; ++k) {
      // Four full-height strips with even edges: width 642 gives edges 0, 160, 320, 480, 642.
      const int x0 = Even(frame.width * k / 4), x1 = Even(frame.width * (k + 1) / 4);
      out.push_back(cv::Rect(x0, 0, x1 - x0, frame.height));
    }
  }
  return out;
}

std::string ConfigText(Network network, const std::string& iniPath) {
  std::ifstream in(iniPath, std::ios::binary);
  // An empty string is the failure signal; both callers check for it.
  if (!in) return std::string();
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (network == Network::kFullyConnected) return text;
  // The leading newline makes the key match only at the start of a line, never on the file's first
  // line.
  const std::string key = "\nWeight_OCR_FileName";
  const size_t at = text.find(key);
  if (at == std::string::npos) return std::string();
  const size_t end = text.find('\n', at + 1);
  // Replaces from the key's first letter up to, but not including, the line's newline; only the
  // first match is changed.
  text.replace(at + 1, end == std::string::npos ? std::string::npos : end - at - 1,
               "Weight_OCR_FileName = data/models/ocr.cnn");
  return text;
}

bool RunReports(const Case& c, const std::vector<Clip>& clips, const SetOptions& o, FrameProbe* probe,
                ReportRun& out) {
  out = ReportRun();
  const std::string text = ConfigText(c.network);
  const TempIni ini(text);
  CZorLpr lpr;
  // The load counts only when SetIniFile returns exactly 1.
  if (text.empty() || ini.Path().empty() || lpr.SetIniFile(ini.Path().c_str()) != 1) {
    std::fprintf(stderr, "framecheck: the configuration for %s does not load\n", NameOf(c.network));
    return false;
  }
  Hash h;
  std::vector<_tagZorLprOutput> records;
  _tagZorLprParam param;
  param.pixelFormat = o.format;
  long long frameIndex = 0;
  // Flush frames pass counts = false: they are not timed or counted in out.frames, but their
  // reports are still hashed and added to out.reports.
  auto run = [&](const std::vector<unsigned char>& frame, bool counts) {
    if (counts && probe) probe->Begin();
    lpr.RunLPR(frame.data(), c.size.width, c.size.height, &param);
    int count = 0;
    lpr.GetResult(records, count);
    if (counts && probe) probe->End();
    if (counts) out.frames++;
    // The running frame index, flush frames included, is hashed so that reports are tied to their
    // position.
    h.Int(frameIndex++);
    h.Int(count);
    for (int i = 0; i < count; ++i) {
      const _tagZorLprOutput& r = records[static_cast<size_t>(i)];
      h.Text(r.plateText);
      h.Int(r.x);
      h.Int(r.y);
      h.Int(r.width);
      h.Int(r.height);
      h.Int(r.speed);
      h.Int(r.direction);
      h.Int(r.roiIndex);
      h.Int(static_cast<long long>(r.jpegImage.size()));
      h.Bytes(r.jpegImage.data(), r.jpegImage.size());
      h.Int(static_cast<long long>(r.rawImage.size()));
      h.Bytes(r.rawImage.data(), r.rawImage.size());
    }
    out.reports += count;
  };
  for (const Clip& clip : clips) {
    // Regions are replaced for each clip, while the same CZorLpr serves every clip in turn.
    param.rois.clear();
    for (const cv::Rect& r : RegionsOf(c.regions, clip, c.size))
      param.rois.push_back({r.x, r.y, r.width, r.height, 1.0});
    for (const std::vector<unsigned char>& f : clip.frames) run(f, true);
    for (const std::vector<unsigned char>& f : clip.flush) run(f, false);
  }
  out.hash = h.Value();
  return true;
}

bool RunStages(const Case& c, const std::vector<Clip>& clips, const SetOptions& o, uint64_t& hash) {
  hash = 0;
  // Layouts 1 to 4 and 7 begin with a full-size grey or Y plane, the only part the stages read.
  if (o.format != 7 && (o.format < 1 || o.format > 4)) {
    std::fprintf(stderr, "framecheck: the stage hash takes the grey plane of layouts 1..4 and 7\n");
    return false;
  }
  const std::string text = ConfigText(c.network);
  const TempIni ini(text);
  // A NUL-terminated copy is passed, with a length that leaves out the terminator.
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  CLocatePlate loc;
  CSegmentation seg;
  roadcheck::StageReader reader;
  loc.ReadIniFile(buf.data(), static_cast<int>(text.size()));
  if (text.empty() || ini.Path().empty() || seg.ReadIniFile(buf.data(), static_cast<int>(text.size())) == 0 ||
      !reader.Load(ini.Path())) {
    std::fprintf(stderr, "framecheck: the configuration for %s does not load\n", NameOf(c.network));
    return false;
  }
  // The first network of the character recogniser when there is one; with none, HashSeen hashes no
  // re-reading.
  CNetWork* net = seg.m_pCharRecog != nullptr ? seg.m_pCharRecog->m_pNetwork[0] : nullptr;
  Hash h;
  auto run = [&](const std::vector<unsigned char>& frame, const std::vector<cv::Rect>& rois) {
    // The grey image is the first plane of the frame.
    const cv::Mat grey(c.size, CV_8UC1, const_cast<unsigned char*>(frame.data()));
    for (const cv::Rect& roi : rois) {
      // Each region gets its own continuous copy, so w and hgt are also its row stride.
      cv::Mat work = grey(roi).clone();
      const int w = work.cols, hgt = work.rows;
      std::vector<unsigned char> binary(static_cast<size_t>(w) * static_cast<size_t>(hgt));
      CArray<TextRawRegion, TextRawRegion&> regions;
      // One locator and one segmentation serve every region and frame, so whatever they keep from
      // earlier calls also reaches the hash.
      loc.DetectText(regions, work.data, binary.data(), w, hgt);
      HashLocator(h, loc, regions, binary, w, hgt);
      CArray<SegmentText, SegmentText&> segments;
      for (int i = 0; i < regions.GetSize(); ++i) {
        const int result = seg.TextSegmentation(work.data, w, hgt, regions[i], segments);
        HashSegmentation(h, result, segments, seg);
      }
      // The stage reader gets the full grey frame with the region, not the cropped copy.
      for (const roadcheck::CandidateSeen& seen : reader.Trace(grey, roi)) HashSeen(h, seen, net);
    }
  };
  for (const Clip& clip : clips) {
    const std::vector<cv::Rect> rois = RegionsOf(c.regions, clip, c.size);
    for (const std::vector<unsigned char>& f : clip.frames) run(f, rois);
    for (const std::vector<unsigned char>& f : clip.flush) run(f, rois);
  }
  hash = h.Value();
  return true;
}

}  // namespace framecheck
