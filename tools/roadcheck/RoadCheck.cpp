#include "RoadCheck.h"

#include <chrono>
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
  const auto start = std::chrono::steady_clock::now();
  lpr.RunLPR(frame.data(), picture.cols, picture.rows, &param);
  lpr.GetResult(out, count);
  const auto stop = std::chrono::steady_clock::now();
  if (timed) run.seconds += std::chrono::duration<double>(stop - start).count();
  for (int i = 0; i < count && i < static_cast<int>(out.size()); ++i)
    run.reports.push_back({out[static_cast<size_t>(i)].plateText, out[static_cast<size_t>(i)].direction,
                           out[static_cast<size_t>(i)].speed});
}

}  // namespace

VehicleRun RunVehicle(CZorLpr& lpr, const plate_render::Sequence& seq, int format, int flushFrames) {
  VehicleRun run;
  if (seq.frames.empty()) return run;
  for (const plate_render::Frame& f : seq.frames) {
    RunFrame(lpr, f.bgr, format, seq.lane, run, true);
    ++run.frames;
  }
  // The empty road lets the tracker see the vehicle gone.
  const cv::Mat empty(seq.frames[0].bgr.size(), CV_8UC3, cv::Scalar(110, 110, 110));
  for (int k = 0; k < flushFrames; ++k) RunFrame(lpr, empty, format, seq.lane, run, false);
  return run;
}

bool ReadRight(const VehicleRun& run, const plate_render::PlateTruth& truth) {
  for (const Report& r : run.reports)
    if (r.utf8 == truth.utf8) return true;
  return false;
}

double CoverOfPlate(const cv::Rect& candidate, const cv::Rect& plate) {
  return Area(plate) > 0 ? Area(candidate & plate) / Area(plate) : 0.0;
}

struct StageReader::Impl {
  CLocatePlate locator;
  CSegmentation seg;
  std::vector<char> ini;

  // The candidate through the segmentation's stages, with the driver's own
  // halves, keeping the rows after the recognition pass.
  CandidateSeen Segment(cv::Mat& work, TextRawRegion& region, const cv::Point& origin) {
    CandidateSeen seen;
    const int w = work.cols, h = work.rows;
    seen.rect = cv::Rect(region.m_nLeft + origin.x, region.m_nTop + origin.y, region.m_nRight - region.m_nLeft,
                         region.m_nBottom - region.m_nTop);
    CRect crop;
    CPoint cropAt;
    seg.PrepareCandidate(work.data, w, h, region, crop, cropAt);
    const int cropX = origin.x + cropAt.x, cropY = origin.y + cropAt.y;

    CCharacterObjArr raw;
    CCharacterObjGroupArr rows;
    if (seg.FindAndReadRows(raw, rows) != 0) {
      // Working coordinates back to frame pixels as the plate rectangle is
      // mapped: the de-skew ratios, the region cut, the normalisation.
      const double sx = seg.m_nCropWidth / (seg.m_nWidth * seg.m_dRatioX + seg.m_nRegionCutW);
      const double sy = seg.m_nCropHeight / (seg.m_nHeight * seg.m_dRatioY + seg.m_nRegionCutH);
      seen.rows = rows.m_ArrPtrCharObjArr.GetSize();
      for (int r = 0; r < seen.rows; ++r) {
        CCharacterObjArr& row = rows[r];
        for (int i = 0; i < row.GetSize(); ++i) {
          CCharacterObj& obj = row[i];
          ObjectSeen o;
          o.row = r;
          const int l = static_cast<int>((obj.m_nLeft * seg.m_dRatioX + seg.m_nRegionX) * sx) + cropX;
          const int t = static_cast<int>((obj.m_nTop * seg.m_dRatioY + seg.m_nRegionY) * sy) + cropY;
          const int rr = static_cast<int>(((obj.m_nRight + 1) * seg.m_dRatioX + seg.m_nRegionX) * sx) + cropX;
          const int b = static_cast<int>(((obj.m_nBottom + 1) * seg.m_dRatioY + seg.m_nRegionY) * sy) + cropY;
          o.box = cv::Rect(l, t, rr - l, b - t);
          o.text = obj.m_best.m_szText;
          if (obj.m_pContainer != nullptr) {
            o.width = obj.m_nRight - obj.m_nLeft + 1;
            o.height = obj.m_nBottom - obj.m_nTop + 1;
            o.container.assign(obj.m_pContainer, obj.m_pContainer + static_cast<size_t>(o.width) * o.height);
          }
          seen.objects.push_back(std::move(o));
        }
      }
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
  cv::Mat work = grey(lane & cv::Rect(0, 0, grey.cols, grey.rows)).clone();
  if (work.empty()) return out;
  std::vector<unsigned char> scratch(work.total());
  CArray<TextRawRegion, TextRawRegion&> regions;
  m_impl->locator.DetectText(regions, work.data, scratch.data(), work.cols, work.rows);
  for (int i = 0; i < regions.GetSize(); ++i) out.push_back(m_impl->Segment(work, regions[i], lane.tl()));
  return out;
}

bool CountRight(const CandidateSeen& c, const plate_render::PlateTruth& truth) {
  if (c.accepted) return c.finalObjects == static_cast<int>(truth.chars.size());
  // The province word is searched for after the recognition pass, so objects
  // over it do not count on either side.
  int expected = 0;
  std::vector<cv::Rect> words;
  for (const plate_render::CharTruth& t : truth.chars) {
    if (plate_render::IsProvinceCode(t.code)) words.push_back(t.box);
    else ++expected;
  }
  int found = 0;
  for (const ObjectSeen& o : c.objects) {
    bool overWord = false;
    for (const cv::Rect& w : words) overWord = overWord || Area(o.box & w) > 0.5 * Area(o.box);
    if (!overWord) ++found;
  }
  return found == expected;
}

std::string LostAt(const std::vector<CandidateSeen>& seen, const plate_render::PlateTruth& truth) {
  bool covered = false, counted = false, countedAccepted = false;
  for (const CandidateSeen& c : seen) {
    if (c.accepted && c.text == truth.codes) return std::string();
    if (CoverOfPlate(c.rect, truth.plate) < 0.8) continue;
    covered = true;
    if (CountRight(c, truth)) {
      counted = true;
      if (c.accepted) countedAccepted = true;
    }
  }
  if (!covered) return "locator";
  if (!counted) return "finder";
  if (!countedAccepted) return "rules";
  return "reader";
}

}  // namespace roadcheck
