// Segmentation parameter record: built-in defaults and the "CharRecog"
// configuration keys that overwrite them.
#include "ImageUtilities.h"

#include "MyIniFile.h"

void CImageUtility::InitSegParamDefaults()
{
    // Fields such as MinRatioWidthAngle, MaxRatioWidthAngle and ModeHeightChar, which the skew and
    // height code read, are set only here. ReadSegParamIni leaves them as they are.
    MinRatioWidthAngle = 0.75f;
    MaxRatioWidthAngle = 1.11f;
    DeltaCutUnderBaseLine = 0;
    UseReFindLeftRight = 0;
    UseOcrForBreakChar = 0;
    LevelBreakChar = 0;
    NumCharMajarity = 6;
    DeltaCutAboveBaseLine = 2;
    ModeRotateAndPush = 0;
    dinhbien = 0;
    colechtrai = 0;
    HightBreakChar = 0;
    AngleMinforRotate = 5;
    MaxAngle2MovePlateLine = 30;
    MaxAngleForRaw = 30;
    CharWidthSmall = 1;
    ThreshMonoVerRot = 5;
    MatricMonoVerRot = 2;
    ThresDiffPercentVerRot = 5;
    ThreshMonoHorRot = 1;
    MatricMonoHorRot = 3;
    ThresDiffPercentHorRot = 5;
    StickSymBolTop = 0;
    MaxGrayforMono = 255;
    GetCharByReakeTooMuch = 0;
    RatioSizeFindObject = 0.2f;
    SmoothRectbyDirty = 0;
    ModeBreakAgain = 0;
    ClearTempOnTopRight = 0;
    ClearTempOnTopLeft = 0;
    RemoveObjectNotGoodBeforBaseline = 0;
    StepLevelFilterOneChar = 0.05f;
    GrayMaxForFilterTwoStick = 0;
    // ReadSegParamIni falls back to 200 for this key, so reading a text without it replaces this
    // 50.
    maxObjobjectForRotate = 50;
    ExpandGrayThresh = 30;
    UseFilterRemoveMaskPlate = 0;
    TempGrayColorWhite = 0;
    PerCentMonoTempWhite = 1;
    // A fraction here, while the configuration gives it as a percentage. The reader's fallback of
    // 20 gives the same 0.2.
    PerCentWidthFindCol = 0.2f;
    SelectThreshNew = 0;
    MaxLenghtForCut = 65;
    MaxWidthForGetChar = 150;
    CharStateVeryClear = 0;
    RatioDisFindObject = 0.75f;
    BoundRectByStickNoise = 0;
    ModeRemoveNoiseOneRow = 0;
    UseSmoothImageEnhance = 0;
    RatioSplitChar = 0.6f;
    UseNewBorder = 0;
    RadiusMonoEnhance = 20;
    UseEngineColor = 0;
    ExitPlateWhite2Row = 0;
    MaxCountFindObject = 10;
    ModeHeightChar = 0;
    UseEightCharPlate = 0;
    checkdownpercenmono = 0;
    CheckGrayForRotateAndPush = 0;
}

void CImageUtility::ReadSegParamIni(const char* pText)
{
    const char* sec = "CharRecog";
// #field makes the key string equal to the member name. Renaming a member therefore changes the
// key that is looked up. A missing key yields the given fallback, which overwrites any earlier
// value.
#define READ_KEY(field, def) field = MyGetPrivateProfileInt(sec, #field, def, pText)
    READ_KEY(TempGrayColorWhite, 0);
    READ_KEY(PerCentMonoTempWhite, 1);
    READ_KEY(MaxLenghtForCut, 65);
    READ_KEY(MaxWidthForGetChar, 150);
    READ_KEY(SmoothRectbyDirty, 0);
    READ_KEY(BoundRectByStickNoise, 0);
    READ_KEY(ExitPlateWhite2Row, 0);
    READ_KEY(colechtrai, 0);
    READ_KEY(RemoveObjectNotGoodBeforBaseline, 0);
    READ_KEY(GetCharByReakeTooMuch, 0);
    READ_KEY(CharStateVeryClear, 0);
    READ_KEY(ClearTempOnTopRight, 0);
    READ_KEY(ClearTempOnTopLeft, 0);
    READ_KEY(dinhbien, 0);
    READ_KEY(HightBreakChar, 0);
    READ_KEY(LevelBreakChar, 0);
    READ_KEY(UseOcrForBreakChar, 0);
    READ_KEY(UseFilterRemoveMaskPlate, 0);
    READ_KEY(CharWidthSmall, 1);
    READ_KEY(UseEngineColor, 0);
    READ_KEY(NumCharMajarity, 6);
    READ_KEY(checkdownpercenmono, 0);
    READ_KEY(SelectThreshNew, 0);
    READ_KEY(MaxGrayforMono, 255);
    READ_KEY(ExpandGrayThresh, 30);
    // Read a second time in the key list; this read decides.
    READ_KEY(CharStateVeryClear, 0);
    READ_KEY(UseNewBorder, 0);
    // An integer percentage, taken as unsigned 32 bits and stored as a fraction.
    int nPercentCol = MyGetPrivateProfileInt(sec, "PerCentWidthFindCol", 20, pText);
    // For example, 35 becomes 0.35. A negative value turns into a large unsigned number before the
    // division.
    PerCentWidthFindCol = (float)((float)(unsigned int)nPercentCol / 100.0);
    // MaxRaw1 and MaxRaw2 get values only from this reader.
    READ_KEY(MaxRaw1, 5);
    READ_KEY(MaxRaw2, 6);
    READ_KEY(GrayMaxForFilterTwoStick, 0);
    READ_KEY(MaxAngle2MovePlateLine, 30);
    READ_KEY(AngleMinforRotate, 5);
    READ_KEY(MaxAngleForRaw, 30);
    READ_KEY(maxObjobjectForRotate, 200);
    READ_KEY(StickSymBolTop, 0);
    READ_KEY(ThreshMonoVerRot, 5);
    READ_KEY(MatricMonoVerRot, 2);
    READ_KEY(ThresDiffPercentVerRot, 5);
    READ_KEY(ThreshMonoHorRot, 1);
    READ_KEY(MatricMonoHorRot, 3);
    READ_KEY(ThresDiffPercentHorRot, 5);
    READ_KEY(CheckGrayForRotateAndPush, 0);
#undef READ_KEY
}
