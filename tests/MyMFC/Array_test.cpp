#include "Array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Element that counts its constructions and destructions; its constructor
// sets m_nTag and leaves m_nUntouched alone, so the zero fill of the element
// hooks is visible in m_nUntouched.
struct Tracked {
  static int s_nConstructed;
  static int s_nDestroyed;
  int m_nTag;
  int m_nUntouched;
  int m_nValue;
  Tracked() : m_nTag(7) { s_nConstructed++; }
  ~Tracked() { s_nDestroyed++; }
  Tracked& operator=(const Tracked& src) {
    m_nTag = src.m_nTag;
    m_nUntouched = src.m_nUntouched;
    m_nValue = src.m_nValue;
    return *this;
  }
};
int Tracked::s_nConstructed = 0;
int Tracked::s_nDestroyed = 0;

class TrackedArrayTest : public ::testing::Test {
 protected:
  void SetUp() override { Tracked::s_nConstructed = Tracked::s_nDestroyed = 0; }
  int Alive() const { return Tracked::s_nConstructed - Tracked::s_nDestroyed; }
};

typedef CArray<int, int> IntArray;

std::vector<int> Values(const IntArray& a) { return std::vector<int>(a.GetData(), a.GetData() + a.GetSize()); }

void Fill(IntArray& a, std::vector<int> values) {
  a.RemoveAll();
  for (int v : values) a.Add(v);
}

TEST(ArrayGrowth, CapacityFollowsTheStepRule) {
  struct Case {
    int nStart;    // size and capacity before growing
    int nGrowBy;   // -1 keeps the automatic step
    int nNewSize;
    int nExpectedMax;
  };
  const Case cases[] = {
      {10, -1, 11, 14},         // size / 8 = 1, raised to 4
      {31, -1, 32, 35},         // still 4 below 32 elements
      {100, -1, 101, 112},      // 100 / 8 = 12
      {10000, -1, 10001, 11024},  // capped at 1024
      {10, -1, 30, 30},         // a larger request wins over the step
      {10, 5, 11, 15},          // fixed step
      {10, 20, 11, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.nStart) + " new size " + std::to_string(c.nNewSize));
    IntArray a;
    a.SetSize(c.nStart, c.nGrowBy == -1 ? -1 : c.nGrowBy);
    ASSERT_EQ(a.m_nMaxSize, c.nStart);  // first allocation is exact
    a.SetSize(c.nNewSize);
    EXPECT_EQ(a.GetSize(), c.nNewSize);
    EXPECT_EQ(a.m_nMaxSize, c.nExpectedMax);
  }
}

TEST(ArrayGrowth, StepArgumentMinusOneKeepsAndZeroResets) {
  IntArray a;
  a.SetSize(0, 20);
  EXPECT_EQ(a.m_pData, nullptr);
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.m_nMaxSize, 0);
  EXPECT_EQ(a.m_nGrowBy, 20);

  a.SetSize(1);
  a.SetSize(2, -1);
  EXPECT_EQ(a.m_nGrowBy, 20);
  EXPECT_EQ(a.m_nMaxSize, 21);

  a.SetSize(2, 0);
  EXPECT_EQ(a.m_nGrowBy, 0);
  a.SetSize(0);
  a.SetSize(1);
  a.SetSize(2);
  EXPECT_EQ(a.m_nMaxSize, 5);  // automatic step 4
}

TEST(ArrayGrowth, GrowingAndShrinkingKeepValuesAndReZeroExposedElements) {
  IntArray a;
  Fill(a, {1, 2, 3, 4, 5});
  int nMax = a.m_nMaxSize;
  int* pData = a.m_pData;

  a.SetSize(2);  // shrinking keeps the storage
  EXPECT_EQ(a.m_pData, pData);
  EXPECT_EQ(a.m_nMaxSize, nMax);
  a.SetSize(5);  // growing within capacity zero-fills only the exposed elements
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 0, 0, 0}));

  a.SetSize(40);  // reallocation keeps the old values
  EXPECT_EQ(a.GetAt(1), 2);
  EXPECT_EQ(a.GetAt(39), 0);
}

TEST_F(TrackedArrayTest, ElementsAreZeroFilledConstructedAndDestroyedExactlyOnce) {
  {
    CArray<Tracked, Tracked&> a;
    a.SetSize(3);
    EXPECT_EQ(Alive(), 3);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(a[i].m_nTag, 7);
      EXPECT_EQ(a[i].m_nUntouched, 0);
    }
    a[2].m_nUntouched = 99;
    a.SetSize(2);  // destroys the removed one
    EXPECT_EQ(Alive(), 2);
    a.SetSize(3);  // the re-exposed element is fresh
    EXPECT_EQ(a[2].m_nUntouched, 0);
    a.SetSize(100);  // growth moves the old elements as bytes: no extra constructions
    EXPECT_EQ(Alive(), 100);
    a.RemoveAt(10, 5);
    EXPECT_EQ(Alive(), 95);
    a.InsertAt(3, a[4], 2);
    EXPECT_EQ(Alive(), 97);
  }
  EXPECT_EQ(Alive(), 0);
}

TEST(ArrayStore, SetAtGrowAndInsertAtZeroFillTheGap) {
  IntArray a;
  a.SetAtGrow(5, 42);
  EXPECT_EQ(Values(a), (std::vector<int>{0, 0, 0, 0, 0, 42}));

  Fill(a, {1, 2, 3});
  a.InsertAt(7, 9, 2);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 0, 0, 0, 0, 9, 9}));

  Fill(a, {1, 2, 3});
  a.InsertAt(1, 8, 2);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 8, 8, 2, 3}));
  a.InsertAt(0, 5);
  EXPECT_EQ(Values(a), (std::vector<int>{5, 1, 8, 8, 2, 3}));
}

TEST(ArrayStore, RemoveAtClosesTheGap) {
  struct Case {
    int nIndex, nCount;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {1, 0, {1, 2, 3, 4}},
      {1, 2, {1, 4}},
      {3, 1, {1, 2, 3}},
      {0, 4, {}},
  };
  for (const Case& c : cases) {
    IntArray a;
    Fill(a, {1, 2, 3, 4});
    int nMax = a.m_nMaxSize;
    a.RemoveAt(c.nIndex, c.nCount);
    EXPECT_EQ(Values(a), c.expected) << "RemoveAt(" << c.nIndex << ", " << c.nCount << ")";
    EXPECT_EQ(a.m_nMaxSize, nMax);
  }
}

// Element whose assignment copies its value but not its scratch field.
struct Scratched {
  static int s_nDestroyed;
  int m_nValue;
  int m_nScratch;
  ~Scratched() { s_nDestroyed++; }
  Scratched& operator=(const Scratched& src) {
    m_nValue = src.m_nValue;
    return *this;
  }
};
int Scratched::s_nDestroyed = 0;

// One pass of RemoveIf leaves what removing the same elements one at a time
// with RemoveAt leaves: the same bytes in the same order (the field that
// assignment skips included), the same capacity, each removed element
// destroyed once and nothing else destroyed.
TEST(ArrayStore, RemoveIfLeavesWhatRemoveAtInALoopLeaves) {
  const char* masks[] = {"", "k", "r", "kkkk", "rrrr", "rkkk", "kkkr", "rkrkr", "krrrk", "kkrrkkrrrk"};
  for (const char* mask : masks) {
    const int n = static_cast<int>(std::string(mask).size());
    CArray<Scratched, Scratched&> one, loop;
    one.SetSize(n);
    loop.SetSize(n);
    for (int i = 0; i < n; ++i) {
      one[i].m_nValue = loop[i].m_nValue = (mask[i] == 'r' ? -1 : 1) * (i + 1);
      one[i].m_nScratch = loop[i].m_nScratch = 1000 + i;
    }
    Scratched::s_nDestroyed = 0;
    for (int i = loop.GetSize() - 1; i >= 0; --i)
      if (loop[i].m_nValue < 0) loop.RemoveAt(i);
    const int destroyedByLoop = Scratched::s_nDestroyed;
    Scratched::s_nDestroyed = 0;
    int seen = 0;
    const int removed = one.RemoveIf([&seen](const Scratched& t) {
      seen++;
      return t.m_nValue < 0;
    });
    EXPECT_EQ(Scratched::s_nDestroyed, destroyedByLoop) << mask;
    EXPECT_EQ(removed, n - loop.GetSize()) << mask;
    EXPECT_EQ(seen, n) << mask;
    ASSERT_EQ(one.GetSize(), loop.GetSize()) << mask;
    EXPECT_EQ(one.m_nMaxSize, loop.m_nMaxSize) << mask;
    for (int i = 0; i < one.GetSize(); ++i)
      EXPECT_EQ(std::memcmp(&one[i], &loop[i], sizeof(Scratched)), 0) << mask << " element " << i;
  }
}

TEST(ArrayStore, AppendAndCopy) {
  IntArray a, b, empty;
  Fill(a, {1, 2});
  Fill(b, {3, 4, 5});
  EXPECT_EQ(a.Append(empty), 2);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2}));
  EXPECT_EQ(a.Append(b), 2);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 4, 5}));

  b.Copy(a);
  EXPECT_EQ(Values(b), (std::vector<int>{1, 2, 3, 4, 5}));
  b.Copy(empty);
  EXPECT_EQ(b.GetSize(), 0);
  EXPECT_EQ(b.m_pData, nullptr);
}

// A stored value that refers to an element of the same array must survive the
// reallocation or shift that the store causes.
TEST(ArrayStore, StoringAnElementOfTheSameArrayIsSafe) {
  CArray<CRect, CRect&> a;
  a.SetSize(4);
  for (int i = 0; i < 4; i++) a[i] = CRect(i, i, i + 10, i + 10);
  ASSERT_EQ(a.m_nMaxSize, 4);

  a.Add(a[1]);  // grows: the old storage is freed
  EXPECT_EQ(a[4].left, 1);
  EXPECT_EQ(a[4].bottom, 11);

  a.InsertAt(0, a[2], 2);  // shifts the referenced element
  EXPECT_EQ(a[0].left, 2);
  EXPECT_EQ(a[1].left, 2);
  EXPECT_EQ(a[2].left, 0);
  EXPECT_EQ(a[4].left, 2);
}

TEST(ArrayElements, ZeroFilledRectIsTheZeroRectangle) {
  CArray<CRect, CRect> a;
  a.SetSize(1);
  EXPECT_EQ(a[0].left, 0);
  EXPECT_EQ(a[0].bottom, 0);
  EXPECT_EQ(a[0].Width(), 0);
  EXPECT_EQ(a[0].Height(), 0);
}

TEST(ArrayDeathTest, PreconditionsStopTheProcessWithTheirConditionText) {
  struct Case {
    const char* name;
    std::function<void(IntArray&)> op;
    const char* condition;
  };
  const Case cases[] = {
      {"GetAt(-1)", [](IntArray& a) { a.GetAt(-1); }, "nIndex >= 0 && nIndex < m_nSize"},
      {"ElementAt(size)", [](IntArray& a) { a.ElementAt(a.GetSize()); }, "nIndex >= 0 && nIndex < m_nSize"},
      {"operator[](size)", [](IntArray& a) { a[3] = 1; }, "nIndex >= 0 && nIndex < m_nSize"},
      {"const operator[](-1)", [](IntArray& a) { static_cast<const IntArray&>(a)[-1]; },
       "nIndex >= 0 && nIndex < m_nSize"},
      {"SetAt(size)", [](IntArray& a) { a.SetAt(3, 1); }, "nIndex >= 0 && nIndex < m_nSize"},
      {"SetSize(-1)", [](IntArray& a) { a.SetSize(-1); }, "nNewSize >= 0"},
      {"SetAtGrow(-1)", [](IntArray& a) { a.SetAtGrow(-1, 0); }, "nIndex >= 0"},
      {"Append self", [](IntArray& a) { a.Append(a); }, "this != &src"},
      {"Copy self", [](IntArray& a) { a.Copy(a); }, "this != &src"},
      {"InsertAt(-1)", [](IntArray& a) { a.InsertAt(-1, 0); }, "nIndex >= 0"},
      {"InsertAt count 0", [](IntArray& a) { a.InsertAt(0, 0, 0); }, "nCount > 0"},
      {"RemoveAt(-1)", [](IntArray& a) { a.RemoveAt(-1); }, "nIndex >= 0"},
      {"RemoveAt count -1", [](IntArray& a) { a.RemoveAt(0, -1); }, "nCount >= 0"},
      {"RemoveAt past end", [](IntArray& a) { a.RemoveAt(2, 2); }, "nIndex \\+ nCount <= m_nSize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntArray a;
    Fill(a, {1, 2, 3});
    EXPECT_DEATH(c.op(a), std::string("Assertion `") + c.condition + "' failed");
  }
}

TEST(ArrayDeathTest, ElementHooksRefuseNegativeCounts) {
  int x[1];
  CRect r[1];
  EXPECT_DEATH(ConstructElements<int>(x, -1), "Assertion `nCount>=0' failed");
  EXPECT_DEATH(DestructElements<int>(x, -1), "Assertion `nCount >=0' failed");
  EXPECT_DEATH(CopyElements<CRect>(r, r, -1), "Assertion `nCount >=0' failed");
}

}  // namespace
