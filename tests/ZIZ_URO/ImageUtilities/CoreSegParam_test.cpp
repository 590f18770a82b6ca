// Segmentation parameter record: constructor defaults and the "CharRecog" loader.
#include <gtest/gtest.h>

#include <string>

#include "ImageUtilities.h"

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
    // Set before any configuration is read, to the key defaults.
    EXPECT_EQ(5, u.MaxRaw1);
    EXPECT_EQ(6, u.MaxRaw2);
    for (int i = 0; i < 15; i++) EXPECT_EQ(0, u.m_arrDataAver[i].GetSize());
}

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
    u.ReadSegParamIni("[RawDetect]\nmaxObjobjectForRotate=7\n");
    EXPECT_EQ(200, u.maxObjobjectForRotate);
    EXPECT_EQ(6, u.NumCharMajarity);
    EXPECT_EQ(5, u.MaxRaw1);
    EXPECT_EQ(6, u.MaxRaw2);
    EXPECT_FLOAT_EQ(0.2f, u.PerCentWidthFindCol);
    EXPECT_EQ(255, u.MaxGrayforMono);
    EXPECT_EQ(5, u.ThresDiffPercentHorRot);
    EXPECT_EQ(7, u.ModeHeightChar);
}

TEST(CoreSegParam, KeysOfTheSectionAreStored)
{
    CImageUtility u;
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
    for (const Case& c : cases) {
        CImageUtility u;
        std::string text = std::string("[CharRecog]\nPerCentWidthFindCol=") + c.value + "\n";
        u.ReadSegParamIni(text.c_str());
        EXPECT_FLOAT_EQ(c.expected, u.PerCentWidthFindCol) << c.value;
    }
    CImageUtility u;
    u.ReadSegParamIni("[CharRecog]\nPerCentWidthFindCol=-1\n");
    EXPECT_NEAR(4.29e7, u.PerCentWidthFindCol, 1e5);
}
