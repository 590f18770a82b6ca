/*
 * Typed tests run one set of array operations over five array classes. Elem turns a small int into
 * each class's element value, and Values reads the elements back as ints, so each expectation is
 * written once as an int vector. The tests check capacity growth in m_nMaxSize, zero-filling of
 * gaps, insert, remove, append and copy, and trimming by FreeExtra. A death test checks that each
 * precondition stops the process with its own condition text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ByteArray.h"
#include "DWordArray.h"
#include "PtrArray.h"
#include "UIntArray.h"
#include "WordArray.h"

namespace {

// Element value for a small integer, per array type.
template <class A>
struct Elem {
  // The element type is whatever GetAt returns, so every non-pointer array gets a plain cast from
  // int.
  typedef decltype(std::declval<A&>().GetAt(0)) T;
  static T Of(int v) { return static_cast<T>(v); }
};
// An int cannot be static_cast to a pointer, so the value goes through intptr_t; ToInt(void*)
// undoes the same conversion.
template <>
struct Elem<CPtrArray> {
  static void* Of(int v) { return reinterpret_cast<void*>(static_cast<intptr_t>(v)); }
};

template <class A>
void Fill(A& a, std::vector<int> values) {
  // Clearing first makes Fill replace the contents instead of adding to what an earlier step left.
  a.RemoveAll();
  for (int v : values) a.Add(Elem<A>::Of(v));
}

template <class T>
int ToInt(T v) {
  return static_cast<int>(v);
}
int ToInt(void* p) { return static_cast<int>(reinterpret_cast<intptr_t>(p)); }

template <class A>
std::vector<int> Values(const A& a) {
  std::vector<int> out;
  for (int i = 0; i < a.GetSize(); i++) out.push_back(ToInt(a.GetAt(i)));
  return out;
}

template <class A>
class TypedArrayTest : public ::testing::Test {};

typedef ::testing::Types<CByteArray, CWordArray, CDWordArray, CUIntArray, CPtrArray> AllTypedArrays;
TYPED_TEST_SUITE(TypedArrayTest, AllTypedArrays);

TYPED_TEST(TypedArrayTest, GrowthRuleAndZeroFill) {
  TypeParam a;
  a.SetSize(10);
  EXPECT_EQ(a.m_nMaxSize, 10);
  a.SetSize(11);
  // The tested numbers: SetSize(10) on an empty array allocates exactly 10, while growing to 11
  // reserves 14.
  EXPECT_EQ(a.m_nMaxSize, 14);
  a.SetSize(0);
  // A size of zero releases the storage, not just the count.
  EXPECT_EQ(a.m_pData, nullptr);

  Fill(a, {1, 2, 3});
  // Inserting at 7 into a size-3 array zero-fills indices 3 to 6, then writes two 9s at 7 and 8,
  // giving nine elements.
  a.InsertAt(7, Elem<TypeParam>::Of(9), 2);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 0, 0, 0, 0, 9, 9}));
  a.SetSize(2);
  // Shrinking to 2 and growing back to 4 must not bring back the old 3; the regrown slots read as
  // zero.
  a.SetSize(4);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 0, 0}));
  a.SetAtGrow(6, Elem<TypeParam>::Of(5));
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 0, 0, 0, 0, 5}));
}

TYPED_TEST(TypedArrayTest, InsertRemoveAppendCopy) {
  TypeParam a, b;
  Fill(a, {1, 2, 3, 4});
  a.InsertAt(1, Elem<TypeParam>::Of(7), 2);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 7, 7, 2, 3, 4}));
  a.RemoveAt(0, 3);
  EXPECT_EQ(Values(a), (std::vector<int>{2, 3, 4}));
  a.RemoveAt(2);
  EXPECT_EQ(Values(a), (std::vector<int>{2, 3}));

  Fill(b, {8, 9});
  // Append returns the index where the appended block starts, which is the old size 2.
  EXPECT_EQ(a.Append(b), 2);
  EXPECT_EQ(Values(a), (std::vector<int>{2, 3, 8, 9}));
  b.Copy(a);
  EXPECT_EQ(Values(b), (std::vector<int>{2, 3, 8, 9}));

  TypeParam c;
  Fill(c, {5, 6});
  a.InsertAt(1, &c);
  EXPECT_EQ(Values(a), (std::vector<int>{2, 5, 6, 3, 8, 9}));
  // Nine is past the current size of 6, so indices 6 to 8 are zero-filled before c's two elements
  // land at 9 and 10.
  a.InsertAt(9, &c);  // beyond the end: the gap is zero-filled
  EXPECT_EQ(Values(a), (std::vector<int>{2, 5, 6, 3, 8, 9, 0, 0, 0, 5, 6}));
}

TYPED_TEST(TypedArrayTest, FreeExtraTrimsTheStorageToTheSize) {
  TypeParam a;
  Fill(a, {1, 2, 3, 4, 5, 6});
  // Six Adds leave capacity 9, which gives FreeExtra spare room to trim.
  ASSERT_EQ(a.m_nMaxSize, 9);
  a.FreeExtra();
  EXPECT_EQ(a.m_nMaxSize, 6);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 4, 5, 6}));

  // Removing every element keeps the buffer; only FreeExtra then frees it and sets the capacity to
  // 0.
  a.RemoveAt(0, 6);
  ASSERT_NE(a.m_pData, nullptr);
  a.FreeExtra();
  EXPECT_EQ(a.m_pData, nullptr);
  EXPECT_EQ(a.m_nMaxSize, 0);
}

TEST(DWordArrayEX, StartsEmptyAndKeepsItsStep) {
  CDWordArrayEX a;
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.m_pData, nullptr);
  // The second argument of SetSize sets the growth step, so after two Adds the capacity is 21,
  // that is 1 plus the step of 20.
  a.SetSize(0, 20);
  a.Add(1);
  a.Add(2);
  EXPECT_EQ(a.m_nMaxSize, 1 + 20);
}

template <class A>
class CheckedTypedArrayDeathTest : public ::testing::Test {};

typedef ::testing::Types<CByteArray, CWordArray, CDWordArray, CPtrArray> CheckedTypedArrays;
TYPED_TEST_SUITE(CheckedTypedArrayDeathTest, CheckedTypedArrays);

TYPED_TEST(CheckedTypedArrayDeathTest, PreconditionsStopTheProcessWithTheirConditionText) {
  typedef TypeParam A;
  struct Case {
    const char* name;
    std::function<void(A&)> op;
    const char* condition;
  };
  const Case cases[] = {
      {"GetAt(-1)", [](A& a) { a.GetAt(-1); }, "nIndex >= 0 && nIndex < m_nSize"},
      {"GetAt(size)", [](A& a) { a.GetAt(3); }, "nIndex >= 0 && nIndex < m_nSize"},
      {"ElementAt(size)", [](A& a) { a.ElementAt(3); }, "nIndex >= 0 && nIndex < m_nSize"},
      {"SetAt(-1)", [](A& a) { a.SetAt(-1, Elem<A>::Of(0)); }, "nIndex >= 0 && nIndex < m_nSize"},
      {"SetSize(-1)", [](A& a) { a.SetSize(-1); }, "nNewSize >= 0"},
      {"SetAtGrow(-1)", [](A& a) { a.SetAtGrow(-1, Elem<A>::Of(0)); }, "nIndex >= 0"},
      {"Append self", [](A& a) { a.Append(a); }, "this != &src"},
      {"Copy self", [](A& a) { a.Copy(a); }, "this != &src"},
      {"InsertAt(-1)", [](A& a) { a.InsertAt(-1, Elem<A>::Of(0)); }, "nIndex >= 0"},
      {"InsertAt count 0", [](A& a) { a.InsertAt(0, Elem<A>::Of(0), 0); }, "nCount > 0"},
      {"InsertAt null array", [](A& a) { a.InsertAt(0, static_cast<A*>(nullptr)); }, "pNewArray != __null"},
      {"InsertAt array at -1", [](A& a) { a.InsertAt(-1, &a); }, "nStartIndex >= 0"},
      {"RemoveAt(-1)", [](A& a) { a.RemoveAt(-1); }, "nIndex >= 0"},
      {"RemoveAt count -1", [](A& a) { a.RemoveAt(0, -1); }, "nCount >= 0"},
      {"RemoveAt past end", [](A& a) { a.RemoveAt(1, 3); }, "nIndex \\+ nCount <= m_nSize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new three-element array, so index 3 is exactly one past the end and
    // RemoveAt(1, 3) overruns by one.
    A a;
    Fill(a, {1, 2, 3});
    // The pattern follows the glibc assert message form "Assertion `condition' failed".
    EXPECT_DEATH(c.op(a), std::string("Assertion `") + c.condition + "' failed");
  }
}

}  // namespace
