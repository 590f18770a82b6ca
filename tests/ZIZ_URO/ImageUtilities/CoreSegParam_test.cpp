// Segmentation parameter record: constructor defaults and the "CharRecog" loader.
#include <gtest/gtest.h>

#include <string>

#include "ImageUtilities.h"

namespace {

// Integer fields set from section "CharRecog": key (the field's name) and the
// default used when the key is missing.
struct IntKey {
    // The exact key spelling written into the test text, taken from the field's own name by the
    // KEY macro.
    const char* key;
    // Pointer to member, so one table drives writes and checks on any CImageUtility object through
    // obj.*field.
    int CImageUtility::*field;
    // Value the loader writes when the section or key is absent; it can differ from the
    // constructor's value, as with maxObjobjectForRotate, 200 here against 50 after construction.
    int keyDefault;
};

// Key string and member pointer come from one token, so the text a test writes and the field it
// checks cannot name different things.
#define KEY(name, def) {#name, &CImageUtility::name, def}
// Holds 41 entries; PerCentWidthFindCol is keyed but float and scaled on load, so it is tested on
// its own instead of sitting in this table.
const IntKey kIntKeys[] = {
    KEY(TempGrayColorWhite, 0),       KEY(PerCentMonoTempWhite, 1),
    KEY(MaxLenghtForCut, 65),         KEY(MaxWidthForGetChar, 150),
    KEY(SmoothRectbyDirty, 0),        KEY(BoundRectByStickNoise, 0),
    KEY(ExitPlateWhite2Row, 0),       KEY(colechtrai, 0),
    KEY(RemoveObjectNotGoodBeforBaseline, 0), KEY(GetCharByReakeTooMuch, 0),
    KEY(CharStateVeryClear, 0),       KEY(ClearTempOnTopRight, 0),
    KEY(ClearTempOnTopLeft, 0),       KEY(dinhbien, 0),
    KEY(HightBreakChar, 0),           KEY(LevelBreakChar, 0),
    KEY(UseOcrForBreakChar, 0),       KEY(UseFilterRemoveMaskPlate, 0),
    KEY(CharWidthSmall, 1),           KEY(UseEngineColor, 0),
    KEY(NumCharMajarity, 6),          KEY(checkdownpercenmono, 0),
    KEY(SelectThreshNew, 0),          KEY(MaxGrayforMono, 255),
    KEY(ExpandGrayThresh, 30),        KEY(UseNewBorder, 0),
    KEY(MaxRaw1, 5),                  KEY(MaxRaw2, 6),
    KEY(GrayMaxForFilterTwoStick, 0), KEY(MaxAngle2MovePlateLine, 30),
    KEY(AngleMinforRotate, 5),        KEY(MaxAngleForRaw, 30),
    KEY(maxObjobjectForRotate, 200),  KEY(StickSymBolTop, 0),
    KEY(ThreshMonoVerRot, 5),         KEY(MatricMonoVerRot, 2),
    KEY(ThresDiffPercentVerRot, 5),   KEY(ThreshMonoHorRot, 1),
    KEY(MatricMonoHorRot, 3),         KEY(ThresDiffPercentHorRot, 5),
    KEY(CheckGrayForRotateAndPush, 0),
};
#undef KEY

// Fields that no key sets.
int CImageUtility::*const kUnkeyedInts[] = {
    &CImageUtility::DeltaCutUnderBaseLine, &CImageUtility::UseReFindLeftRight,
    &CImageUtility::DeltaCutAboveBaseLine, &CImageUtility::ModeRotateAndPush,
    &CImageUtility::ModeBreakAgain,        &CImageUtility::ModeRemoveNoiseOneRow,
    &CImageUtility::UseSmoothImageEnhance, &CImageUtility::RadiusMonoEnhance,
    &CImageUtility::MaxCountFindObject,    &CImageUtility::ModeHeightChar,
    &CImageUtility::UseEightCharPlate,
};
// Float fields that no key sets; with kUnkeyedInts they let a test show that the loader leaves
// them untouched.
float CImageUtility::*const kUnkeyedFloats[] = {
    &CImageUtility::MinRatioWidthAngle,     &CImageUtility::MaxRatioWidthAngle,
    &CImageUtility::RatioSizeFindObject,    &CImageUtility::StepLevelFilterOneChar,
    &CImageUtility::RatioDisFindObject,     &CImageUtility::RatioSplitChar,
};

}  // namespace

// Pins the values set by construction alone, before any ReadSegParamIni call.
TEST(CoreSegParam, ConstructorDefaults)
{
    CImageUtility u;
    EXPECT_FLOAT_EQ(0.75f, u.MinRatioWidthAngle);
    EXPECT_FLOAT_EQ(1.11f, u.MaxRatioWidthAngle);
    EXPECT_EQ(6, u.NumCharMajarity);
    EXPECT_EQ(2, u.DeltaCutAboveBaseLine);
    EXPECT_EQ(255, u.MaxGrayforMono);
    EXPECT_FLOAT_EQ(0.2f, u.RatioSizeFindObject);
    EXPECT_FLOAT_EQ(0.05f, u.StepLevelFilterOneChar);
    // Constructor value 50 differs from the loader's missing-key default of 200, so a later load
    // with no key changes it.
    EXPECT_EQ(50, u.maxObjobjectForRotate);
    EXPECT_FLOAT_EQ(0.2f, u.PerCentWidthFindCol);
    EXPECT_EQ(65, u.MaxLenghtForCut);
    EXPECT_EQ(150, u.MaxWidthForGetChar);
    EXPECT_FLOAT_EQ(0.75f, u.RatioDisFindObject);
    EXPECT_FLOAT_EQ(0.6f, u.RatioSplitChar);
    EXPECT_EQ(20, u.RadiusMonoEnhance);
    EXPECT_EQ(10, u.MaxCountFindObject);
    EXPECT_EQ(1, u.PerCentMonoTempWhite);
    EXPECT_EQ(1, u.CharWidthSmall);
    EXPECT_EQ(30, u.ExpandGrayThresh);
    // Remaining integer defaults, checked in one loop by member pointer rather than one line each.
    struct IntDefault {
        int CImageUtility::*field;
        int value;
    } ints[] = {
        {&CImageUtility::DeltaCutUnderBaseLine, 0}, {&CImageUtility::UseReFindLeftRight, 0},
        {&CImageUtility::UseOcrForBreakChar, 0},    {&CImageUtility::LevelBreakChar, 0},
        {&CImageUtility::ModeRotateAndPush, 0},     {&CImageUtility::dinhbien, 0},
        {&CImageUtility::colechtrai, 0},            {&CImageUtility::HightBreakChar, 0},
        {&CImageUtility::AngleMinforRotate, 5},     {&CImageUtility::MaxAngle2MovePlateLine, 30},
        {&CImageUtility::MaxAngleForRaw, 30},       {&CImageUtility::ThreshMonoVerRot, 5},
        {&CImageUtility::MatricMonoVerRot, 2},      {&CImageUtility::ThresDiffPercentVerRot, 5},
        {&CImageUtility::ThreshMonoHorRot, 1},      {&CImageUtility::MatricMonoHorRot, 3},
        {&CImageUtility::ThresDiffPercentHorRot, 5}, {&CImageUtility::StickSymBolTop, 0},
        {&CImageUtility::GetCharByReakeTooMuch, 0}, {&CImageUtility::SmoothRectbyDirty, 0},
        {&CImageUtility::ModeBreakAgain, 0},        {&CImageUtility::ClearTempOnTopRight, 0},
        {&CImageUtility::ClearTempOnTopLeft, 0},    {&CImageUtility::RemoveObjectNotGoodBeforBaseline, 0},
        {&CImageUtility::GrayMaxForFilterTwoStick, 0}, {&CImageUtility::UseFilterRemoveMaskPlate, 0},
        {&CImageUtility::TempGrayColorWhite, 0},    {&CImageUtility::SelectThreshNew, 0},
        {&CImageUtility::CharStateVeryClear, 0},    {&CImageUtility::BoundRectByStickNoise, 0},
        {&CImageUtility::ModeRemoveNoiseOneRow, 0}, {&CImageUtility::UseSmoothImageEnhance, 0},
        {&CImageUtility::UseNewBorder, 0},          {&CImageUtility::UseEngineColor, 0},
        {&CImageUtility::ExitPlateWhite2Row, 0},    {&CImageUtility::ModeHeightChar, 0},
        {&CImageUtility::UseEightCharPlate, 0},     {&CImageUtility::checkdownpercenmono, 0},
        {&CImageUtility::CheckGrayForRotateAndPush, 0},
    };
    for (const IntDefault& d : ints) EXPECT_EQ(d.value, u.*d.field);
    // Set before any configuration is read, to the key defaults.
    EXPECT_EQ(5, u.MaxRaw1);
    EXPECT_EQ(6, u.MaxRaw2);
    // Each of the first 15 m_arrDataAver arrays starts empty.
    for (int i = 0; i < 15; i++) EXPECT_EQ(0, u.m_arrDataAver[i].GetSize());
}

// A text without a "CharRecog" section still resets every keyed field to its key default.
TEST(CoreSegParam, MissingSectionGivesTheKeyDefaults)
{
    CImageUtility u;
    // Make every keyed field differ from its key default first.
    u.maxObjobjectForRotate = 1;
    u.NumCharMajarity = 1;
    u.MaxRaw1 = 1;
    u.MaxRaw2 = 1;
    u.PerCentWidthFindCol = 9.0f;
    u.MaxGrayforMono = 1;
    u.ThresDiffPercentHorRot = 1;
    u.ModeHeightChar = 7;  // no key: untouched by the loader
    // The key sits under another section, so it is ignored: maxObjobjectForRotate ends at 200, not
    // 7.
    u.ReadSegParamIni("[RawDetect]\nmaxObjobjectForRotate=7\n");
    EXPECT_EQ(200, u.maxObjobjectForRotate);
    EXPECT_EQ(6, u.NumCharMajarity);
    EXPECT_EQ(5, u.MaxRaw1);
    EXPECT_EQ(6, u.MaxRaw2);
    EXPECT_FLOAT_EQ(0.2f, u.PerCentWidthFindCol);
    EXPECT_EQ(255, u.MaxGrayforMono);
    EXPECT_EQ(5, u.ThresDiffPercentHorRot);
    EXPECT_EQ(7, u.ModeHeightChar);

    // Fresh object with all listed fields at -7: after loading empty text each keyed field holds
    // its key default, while unkeyed ints and floats stay at -7.
    CImageUtility v;
    for (const IntKey& k : kIntKeys) v.*k.field = -7;
    for (auto f : kUnkeyedInts) v.*f = -7;
    for (auto f : kUnkeyedFloats) v.*f = -7.0f;
    v.ReadSegParamIni("");
    for (const IntKey& k : kIntKeys) EXPECT_EQ(k.keyDefault, v.*k.field) << k.key;
    for (auto f : kUnkeyedInts) EXPECT_EQ(-7, v.*f);
    for (auto f : kUnkeyedFloats) EXPECT_FLOAT_EQ(-7.0f, v.*f);
}

// Gives each of the 41 keys a distinct value under "CharRecog" and reads each field back.
TEST(CoreSegParam, EveryKeyReachesTheFieldOfItsName)
{
    // Each key gets a value of its own; a misspelt key would leave its field
    // at the key default.
    std::string text = "[CharRecog]\n";
    int n = 0;
    // Values run 1000 for TempGrayColorWhite up to 1040 for CheckGrayForRotateAndPush, so two keys
    // wired to the same or swapped fields would give a mismatch.
    for (const IntKey& k : kIntKeys) text += std::string(k.key) + "=" + std::to_string(1000 + n++) + "\n";
    CImageUtility u;
    u.ReadSegParamIni(text.c_str());
    // Restarting at 0 walks the table in the same order, pairing each field with the value written
    // for its key.
    n = 0;
    for (const IntKey& k : kIntKeys) EXPECT_EQ(1000 + n++, u.*k.field) << k.key;
}

TEST(CoreSegParam, KeysOfTheSectionAreStored)
{
    CImageUtility u;
    // Spaces around "=" and a "\r\n" ending on the first key still give 7, so the loader accepts
    // both; keys after "[Tracks]" belong to that section.
    const char* text =
        "[CharRecog]\n"
        "NumCharMajarity = 7\r\n"
        "maxObjobjectForRotate=120\n"
        "MaxRaw1=3\n"
        "MaxRaw2=4\n"
        "CharStateVeryClear=1\n"
        "checkdownpercenmono=2\n"
        "CheckGrayForRotateAndPush=1\n"
        "TempGrayColorWhite=9\n"
        "[Tracks]\n"
        "UseNewBorder=1\n";
    u.ReadSegParamIni(text);
    EXPECT_EQ(7, u.NumCharMajarity);
    EXPECT_EQ(120, u.maxObjobjectForRotate);
    EXPECT_EQ(3, u.MaxRaw1);
    EXPECT_EQ(4, u.MaxRaw2);
    EXPECT_EQ(1, u.CharStateVeryClear);
    EXPECT_EQ(2, u.checkdownpercenmono);
    EXPECT_EQ(1, u.CheckGrayForRotateAndPush);
    EXPECT_EQ(9, u.TempGrayColorWhite);
    EXPECT_EQ(0, u.UseNewBorder);  // only in another section
}

// The loader divides the key's value by 100, so "35" gives 0.35 and "20" gives the constructor's
// 0.2.
TEST(CoreSegParam, ColumnPercentageIsStoredAsAFraction)
{
    struct Case {
        const char* value;
        float expected;
    } cases[] = {
        {"35", 0.35f},
        {"0", 0.0f},
        {"20", 0.2f},
        // Taken as the unsigned value 4294967295.
        {"-1", (float)((float)4294967295u / 100.0)},
    };
    // A fresh object per case, so no earlier load affects the field.
    for (const Case& c : cases) {
        CImageUtility u;
        std::string text = std::string("[CharRecog]\nPerCentWidthFindCol=") + c.value + "\n";
        u.ReadSegParamIni(text.c_str());
        EXPECT_FLOAT_EQ(c.expected, u.PerCentWidthFindCol) << c.value;
    }
    // 4294967295 / 100 is about 42949672.95; the tolerance checks the size of the result without
    // relying on exact float rounding.
    CImageUtility u;
    u.ReadSegParamIni("[CharRecog]\nPerCentWidthFindCol=-1\n");
    EXPECT_NEAR(4.29e7, u.PerCentWidthFindCol, 1e5);
}
