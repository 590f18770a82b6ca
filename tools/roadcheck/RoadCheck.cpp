/*
 * Runs rendered vehicles and single frames through the plate reader to see what it reads.
 * RunVehicle converts each frame with framelayout::BuildFrame and hands it to CZorLpr with the
 * sequence's lane as the only region of interest. Only the sequence's own frames are timed, and
 * grey empty frames follow so that late reports still arrive; ReportOf and ReadRight match those
 * reports by UTF-8 text. StageReader loads one settings file into a locator and a segmentation,
 * and Trace runs each located candidate through the segmentation's stages. WorkingToCrop is called
 * while the segmentation still holds that candidate's de-skew state, to put each object's box in
 * frame pixels, and CountRight and LostAt turn the traces into the stage that lost a plate.
 */
#include "RoadCheck.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "FrameLayout.h"
#include "ImageFilter.h"
#include "MyIniFile.h"
#include "Segmentation.h"
#include "qeLPRLocatePlate.h"

namespace roadcheck {

namespace {

double Area(const cv::Rect& r) { return static_cast<double>(r.width) * r.height; }

// One RunLPR + GetResult on a picture; the reports are appended.
void RunFrame(CZorLpr& lpr, const cv::Mat& picture, int format, const cv::Rect& lane, VehicleRun& run,
              bool timed) {
  // When the conversion fails the frame is skipped with a message and gives no time and no
  // reports, though RunVehicle still counts it in frames.
  std::vector<unsigned char> frame;
  std::string error;
  if (!framelayout::BuildFrame(picture, format, frame, error)) {
    std::fprintf(stderr, "roadcheck: %s\n", error.c_str());
    return;
  }
  _tagZorLprParam param;
  param.pixelFormat = format;
  param.rois.push_back({lane.x, lane.y, lane.width, lane.height, 1.0});
  std::vector<_tagZorLprOutput> out;
  int count = 0;
  // The clock spans RunLPR and GetResult only, not the conversion.
  const auto start = std::chrono::steady_clock::now();
  lpr.RunLPR(frame.data(), picture.cols, picture.rows, &param);
  lpr.GetResult(out, count);
  const auto stop = std::chrono::steady_clock::now();
  if (timed) run.seconds += std::chrono::duration<double>(stop - start).count();
  // The loop is also bounded by out's size, so a count larger than the vector reads nothing past
  // its end.
  for (int i = 0; i < count && i < static_cast<int>(out.size()); ++i)
    run.reports.push_back({out[static_cast<size_t>(i)].plateText, out[static_cast<size_t>(i)].direction,
                           out[static_cast<size_t>(i)].speed});
}

}  // namespace

VehicleRun RunVehicle(CZorLpr& lpr, const plate_render::Sequence& seq, int format, int flushFrames) {
  VehicleRun run;
  // There is no frame size to build the flush frames from, so an empty sequence returns without
  // touching lpr.
  if (seq.frames.empty()) return run;
  for (const plate_render::Frame& f : seq.frames) {
    RunFrame(lpr, f.bgr, format, seq.lane, run, true);
    ++run.frames;
  }
  // The empty road lets the tracker see the vehicle gone.
  const cv::Mat empty(seq.frames[0].bgr.size(), CV_8UC3, cv::Scalar(110, 110, 110));
  // Flush frames are neither timed nor counted in frames, but their reports are kept, so a plate
  // reported only after the vehicle left still counts.
  for (int k = 0; k < flushFrames; ++k) RunFrame(lpr, empty, format, seq.lane, run, false);
  return run;
}

// Matches on the UTF-8 text alone, without comparing direction or speed. The pointer points into
// run.reports and stays valid while run is unchanged.
const Report* ReportOf(const VehicleRun& run, const plate_render::PlateTruth& truth) {
  for (const Report& r : run.reports)
    if (r.utf8 == truth.utf8) return &r;
  return nullptr;
}

bool ReadRight(const VehicleRun& run, const plate_render::PlateTruth& truth) { return ReportOf(run, truth) != nullptr; }

// A plate of zero area gives 0 instead of a division by zero. For a 100x20 plate and a candidate
// covering its left 80 columns, the cover is 1600 / 2000 = 0.8.
double CoverOfPlate(const cv::Rect& candidate, const cv::Rect& plate) {
  return Area(plate) > 0 ? Area(candidate & plate) / Area(plate) : 0.0;
}

// Load fills the locator and segmentation once, and every Trace reuses them. The segmentation's
// fields after each candidate are what WorkingToCrop reads.
struct StageReader::Impl {
  CLocatePlate locator;
  CSegmentation seg;
  std::vector<char> ini;

  // The candidate through the segmentation's stages, with the driver's own
  // halves, keeping the rows after the recognition pass.
  CandidateSeen Segment(cv::Mat& work, TextRawRegion& region, const cv::Point& origin) {
    CandidateSeen seen;
    const int w = work.cols, h = work.rows;
    // The region's right and bottom are taken as exclusive here, while the character objects below
    // are inclusive and get + 1.
    seen.rect = cv::Rect(region.m_nLeft + origin.x, region.m_nTop + origin.y, region.m_nRight - region.m_nLeft,
                         region.m_nBottom - region.m_nTop);
    CRect crop;
    CPoint cropAt;
    seg.PrepareCandidate(work.data, w, h, region, crop, cropAt);
    // cropAt is where PrepareCandidate placed the crop inside work; adding the lane origin turns
    // crop coordinates into frame pixels.
    const int cropX = origin.x + cropAt.x, cropY = origin.y + cropAt.y;

    CCharacterObjArr raw;
    CCharacterObjGroupArr rows;
    // A result of zero means no rows were found, and the candidate comes back with only its rect,
    // zero rows, and not accepted.
    if (seg.FindAndReadRows(raw, rows) != 0) {
      seen.sheared = seg.m_bSheared != 0;
      seen.rotated = seg.m_bRotated != 0;
      seen.rows = rows.m_ArrPtrCharObjArr.GetSize();
      for (int r = 0; r < seen.rows; ++r) {
        CCharacterObjArr& row = rows[r];
        for (int i = 0; i < row.GetSize(); ++i) {
          CCharacterObj& obj = row[i];
          ObjectSeen o;
          o.row = r;
          const cv::Rect box(obj.m_nLeft, obj.m_nTop, obj.m_nRight - obj.m_nLeft + 1, obj.m_nBottom - obj.m_nTop + 1);
          // WorkingToCrop reads the segmentation's state for this candidate, so it must run before
          // the next PrepareCandidate.
          o.box = WorkingToCrop(seg, box) + cv::Point(cropX, cropY);
          o.text = obj.m_best.m_szText;
          // Without a container, width and height stay 0 and the container stays empty; with one,
          // width times height bytes are copied.
          if (obj.m_pContainer != nullptr) {
            o.width = obj.m_nRight - obj.m_nLeft + 1;
            o.height = obj.m_nBottom - obj.m_nTop + 1;
            o.container.assign(obj.m_pContainer, obj.m_pContainer + static_cast<size_t>(o.width) * o.height);
          }
          seen.objects.push_back(std::move(o));
        }
      }
      // The objects were copied before the rules ran, so they show the recognition pass even when
      // the rules change or refuse the rows. finalObjects counts the rows left afterwards.
      if (seg.ApplyRulesAndAssemble(rows) != 0) {
        seen.accepted = true;
        seen.finalObjects = 0;
        for (int r = 0; r < rows.m_ArrPtrCharObjArr.GetSize(); ++r) seen.finalObjects += rows[r].GetSize();
        seen.text = seg.m_szPlateText;
      }
    }
    rows.RemoveAll();
    raw.RemoveAll();
    return seen;
  }
};

StageReader::StageReader() : m_impl(new Impl) {}
StageReader::~StageReader() = default;

bool StageReader::Load(const std::string& iniPath) {
  char* text = nullptr;
  int size = 0;
  if (!ReadFileBinray(iniPath.c_str(), text, size)) {
    std::fprintf(stderr, "roadcheck: cannot read %s\n", iniPath.c_str());
    return false;
  }
  // Copies size + 1 bytes, the text and the byte after it, before text is freed. The locator's
  // read is not checked; only the segmentation's result decides.
  m_impl->ini.assign(text, text + size + 1);
  delete[] text;
  m_impl->locator.ReadIniFile(m_impl->ini.data(), size);
  if (m_impl->seg.ReadIniFile(m_impl->ini.data(), size) == 0) {
    std::fprintf(stderr, "roadcheck: the models named in %s do not load\n", iniPath.c_str());
    return false;
  }
  return true;
}

std::vector<CandidateSeen> StageReader::Trace(const cv::Mat& grey, const cv::Rect& lane) {
  std::vector<CandidateSeen> out;
  // The lane is clipped to the frame and cloned into a continuous buffer, because DetectText takes
  // a bare pointer with the width as the row length. A lane wholly outside the frame leaves work
  // empty and gives no candidates.
  cv::Mat work = grey(lane & cv::Rect(0, 0, grey.cols, grey.rows)).clone();
  if (work.empty()) return out;
  std::vector<unsigned char> scratch(work.total());
  CArray<TextRawRegion, TextRawRegion&> regions;
  m_impl->locator.DetectText(regions, work.data, scratch.data(), work.cols, work.rows);
  for (int i = 0; i < regions.GetSize(); ++i) out.push_back(m_impl->Segment(work, regions[i], lane.tl()));
  return out;
}

// The de-skew is undone exactly, corner by corner: first
// the shear (row y was read from n(y) columns further right), then the
// rotation (output pixel u, v was read at the rotated point of u + L, v + T,
// with L, T the corner of the rotated plate), as the two primitives sample.
// Then the region cut and the normalisation's resampling, with the scales of
// the plate rectangle's mapping.
cv::Rect WorkingToCrop(const CSegmentation& seg, const cv::Rect& box) {
  double xs[4] = {double(box.x), double(box.br().x), double(box.x), double(box.br().x)};
  double ys[4] = {double(box.y), double(box.y), double(box.br().y), double(box.br().y)};
  if (seg.m_bSheared) {
    // The shear's slope and its 9-bit factor from the angle it reported.
    const float slope = static_cast<float>(std::tan(seg.m_fAngleShear * 3.14 / 180.0));
    const int k = static_cast<int>(slope * 512);
    const int h = seg.m_nHeight;  // the shear keeps the height
    // A positive factor shifts the top rows most (h - y), a negative one the bottom rows most (-k
    // y).
    for (int q = 0; q < 4; ++q) xs[q] += (k >= 0 ? k * (h - ys[q]) : -k * ys[q]) / 512.0;
  }
  if (seg.m_bRotated) {
    // The rotation's slope from its reported angle (slope x 180 / 3.14); the
    // plate it rotated was the whole image before the de-skew.
    const float slope = static_cast<float>(seg.m_fAngleRotate * 3.14 / 180.0);
    const float theta = static_cast<float>(std::atan(static_cast<double>(slope)));
    const float c = static_cast<float>(std::cos(static_cast<double>(theta)));
    const float s = static_cast<float>(std::sin(static_cast<double>(theta)));
    // w0 and h0 are the plate size before rotation. wOut and hOut are the rounded bound of the
    // rotated plate, and L, T are that bound's corner relative to the rotated centre.
    const int w0 = static_cast<int>(std::lround(seg.m_dRatioX * seg.m_nWidth));
    const int h0 = static_cast<int>(std::lround(seg.m_dRatioY * seg.m_nHeight));
    const int wOut = static_cast<int>(std::fabs(static_cast<double>(w0 * c)) + std::fabs(static_cast<double>(h0 * s)) + 0.5);
    const int hOut = static_cast<int>(std::fabs(static_cast<double>(w0 * s)) + std::fabs(static_cast<double>(h0 * c)) + 0.5);
    const int cx = w0 / 2, cy = h0 / 2;
    const int L = static_cast<int>(cx * c + cy * s) - wOut / 2;
    const int T = static_cast<int>(cy * c - cx * s) - hOut / 2;
    // The sine and cosine are truncated to 9 fractional bits, as the rotation sampled: a cosine of
    // 0.99985 becomes 511 / 512 = 0.99805.
    const double c9 = static_cast<int>(c * 512) / 512.0, s9 = static_cast<int>(s * 512) / 512.0;
    for (int q = 0; q < 4; ++q) {
      const double u = xs[q] + L, v = ys[q] + T;
      xs[q] = u * c9 - v * s9;
      ys[q] = u * s9 + v * c9;
    }
  }
  // The mapped corners no longer form an axis-aligned rectangle, so their bound is taken.
  const double left = std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3]));
  const double right = std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3]));
  const double top = std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3]));
  const double bottom = std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3]));
  // Scales from the working size plus the region cut to the crop size; the integer casts truncate
  // toward zero.
  const double sx = seg.m_nCropWidth / (seg.m_nWidth * seg.m_dRatioX + seg.m_nRegionCutW);
  const double sy = seg.m_nCropHeight / (seg.m_nHeight * seg.m_dRatioY + seg.m_nRegionCutH);
  const int l = static_cast<int>((left + seg.m_nRegionX) * sx), r = static_cast<int>((right + seg.m_nRegionX) * sx);
  const int t = static_cast<int>((top + seg.m_nRegionY) * sy), b = static_cast<int>((bottom + seg.m_nRegionY) * sy);
  return cv::Rect(l, t, r - l, b - t);
}

bool CountRight(const CandidateSeen& c, const plate_render::PlateTruth& truth) {
  // The accepted rows include the province mark, so their count is compared with all the
  // characters.
  if (c.accepted) return c.finalObjects == static_cast<int>(truth.chars.size());
  // The province word is searched for after the recognition pass, so objects
  // over it do not count on either side.
  int expected = 0;
  // For a kTwoRowProvince plate, 서울12 over 가3456, the truth holds eight characters with the
  // province word as one of them, so seven objects are expected outside its box.
  std::vector<cv::Rect> words;
  for (const plate_render::CharTruth& t : truth.chars) {
    if (plate_render::IsProvinceCode(t.code)) words.push_back(t.box);
    else ++expected;
  }
  int found = 0;
  for (const ObjectSeen& o : c.objects) {
    bool overWord = false;
    // An object is dropped when more than half of its own area lies inside a word box; an object
    // half outside still counts.
    for (const cv::Rect& w : words) overWord = overWord || Area(o.box & w) > 0.5 * Area(o.box);
    if (!overWord) ++found;
  }
  return found == expected;
}

std::string LostAt(const std::vector<CandidateSeen>& seen, const plate_render::PlateTruth& truth) {
  // The plate's text without its province word, when it has one.
  std::string withoutWord;
  for (const plate_render::CharTruth& t : truth.chars)
    if (!plate_render::IsProvinceCode(t.code)) withoutWord += t.code;
  // Equal means the plate has no province word, and the empty string then turns the province test
  // off.
  if (withoutWord == truth.codes) withoutWord.clear();
  bool covered = false, counted = false, countedAccepted = false, wordMissed = false;
  for (const CandidateSeen& c : seen) {
    // An accepted exact reading ends the search at once, even on a candidate that covers less than
    // 0.8 of the plate.
    if (c.accepted && c.text == truth.codes) return std::string();
    if (CoverOfPlate(c.rect, truth.plate) < 0.8) continue;
    covered = true;
    if (c.accepted && !withoutWord.empty() && c.text == withoutWord) wordMissed = true;
    if (CountRight(c, truth)) {
      counted = true;
      if (c.accepted) countedAccepted = true;
    }
  }
  // The checks run in the order locator, province, finder, rules, reader. "reader" means a
  // covering candidate was counted right and accepted yet read other text.
  if (!covered) return "locator";
  if (wordMissed) return "province";
  if (!counted) return "finder";
  if (!countedAccepted) return "rules";
  return "reader";
}

}  // namespace roadcheck
