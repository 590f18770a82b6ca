#include "AssignmentProblemSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Matrix = std::vector<std::vector<double> >;
const double F = DBL_MAX;  // forbidden pair of the approximate methods

// Smallest total over every assignment of min(rows, cols) pairs.
double BruteForceMinimum(const Matrix& m) {
  const int rows = static_cast<int>(m.size());
  const int cols = static_cast<int>(m[0].size());
  std::vector<int> perm(static_cast<size_t>(std::max(rows, cols)));
  std::iota(perm.begin(), perm.end(), 0);
  double best = DBL_MAX;
  do {
    double sum = 0.0;
    for (int r = 0; r < rows; ++r)
      if (perm[static_cast<size_t>(r)] < cols)
        sum += m[static_cast<size_t>(r)][static_cast<size_t>(perm[static_cast<size_t>(r)])];
    best = std::min(best, sum);
  } while (std::next_permutation(perm.begin(), perm.end()));
  return best;
}

// Every column used at most once, min(rows, cols) rows assigned, and the
// returned cost is the sum of the chosen elements.
void ExpectValidAssignment(const Matrix& m, const std::vector<int>& a, double cost) {
  const size_t rows = m.size();
  const size_t cols = m[0].size();
  ASSERT_EQ(a.size(), rows);
  std::vector<int> used(cols, 0);
  size_t assigned = 0;
  double sum = 0.0;
  for (size_t r = 0; r < rows; ++r) {
    if (a[r] < 0) continue;
    ASSERT_LT(static_cast<size_t>(a[r]), cols);
    EXPECT_EQ(used[static_cast<size_t>(a[r])]++, 0) << "column " << a[r] << " used twice";
    sum += m[r][static_cast<size_t>(a[r])];
    ++assigned;
  }
  EXPECT_EQ(assigned, std::min(rows, cols));
  EXPECT_DOUBLE_EQ(cost, sum);
}

struct SolveCase {
  const char* name;
  Matrix cost;
  AssignmentProblemSolver::TMethod method;
  std::vector<int> assignment;
  double total;
};
// Failures name the case, not its bytes.
void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.name; }

class AssignmentSolve : public ::testing::TestWithParam<SolveCase> {};

TEST_P(AssignmentSolve, GivesTheExpectedPairsAndCost) {
  const SolveCase& c = GetParam();
  Matrix cost = c.cost;
  AssignmentProblemSolver solver;
  std::vector<int> assignment = {7, 7, 7, 7, 7, 7};  // replaced, not appended to
  const double total = solver.Solve(cost, assignment, c.method);
  EXPECT_EQ(assignment, c.assignment);
  EXPECT_DOUBLE_EQ(total, c.total);
  EXPECT_EQ(cost, c.cost);  // the caller's matrix is not changed
}

using M = AssignmentProblemSolver;
INSTANTIATE_TEST_SUITE_P(
    Matrices, AssignmentSolve,
    ::testing::Values(
        SolveCase{"diagonal", {{1, 2}, {2, 1}}, M::optimal, {0, 1}, 2},
        SolveCase{"diagonal_greedy", {{1, 2}, {2, 1}}, M::suboptimal2, {0, 1}, 2},
        SolveCase{"diagonal_sub1", {{1, 2}, {2, 1}}, M::suboptimal1, {0, 1}, 2},
        SolveCase{"three", {{4, 1, 3}, {2, 0, 5}, {3, 2, 2}}, M::optimal, {1, 0, 2}, 5},
        SolveCase{"more_rows", {{1, 5}, {5, 1}, {3, 3}}, M::optimal, {0, 1, -1}, 2},
        SolveCase{"more_rows_cheap_last", {{4, 6}, {5, 3}, {0, 0}}, M::optimal, {-1, 1, 0}, 3},
        SolveCase{"more_cols", {{1, 5, 3}, {5, 1, 3}}, M::optimal, {0, 1}, 2},
        SolveCase{"more_cols_cheap_last", {{4, 6, 0}, {5, 3, 0}}, M::optimal, {2, 1}, 3},
        SolveCase{"single_row", {{3, 1, 2}}, M::optimal, {1}, 1},
        SolveCase{"single_col", {{3}, {1}, {2}}, M::optimal, {-1, 0, -1}, 1},
        // First minimum in row order, then what is left: worse than optimal.
        SolveCase{"greedy_first_minimum", {{1, 1}, {1, 5}}, M::suboptimal2, {0, 1}, 6},
        SolveCase{"greedy_optimal", {{1, 1}, {1, 5}}, M::optimal, {1, 0}, 2},
        SolveCase{"sub1_without_forbidden_is_greedy", {{1, 1}, {1, 5}}, M::suboptimal1, {0, 1}, 6},
        // Row 1 can only take column 0: the first method withdraws it from
        // row 0, greedy takes it for row 0 and leaves row 1 out.
        SolveCase{"sub1_single_choice", {{1, 5}, {3, F}}, M::suboptimal1, {1, 0}, 8},
        SolveCase{"sub1_single_choice_greedy", {{1, 5}, {3, F}}, M::suboptimal2, {0, -1}, 1},
        SolveCase{"sub1_single_choice_transposed", {{1, 3}, {5, F}}, M::suboptimal1, {1, 0}, 8},
        SolveCase{"sub1_all_forbidden", {{F, F}, {F, F}}, M::suboptimal1, {-1, -1}, 0},
        SolveCase{"greedy_all_forbidden", {{F, F}, {F, F}}, M::suboptimal2, {-1, -1}, 0},
        SolveCase{"greedy_skips_forbidden", {{F, 2}, {1, F}}, M::suboptimal2, {1, 0}, 3},
        // A row of several choices, each a column no other row can take.
        SolveCase{
            "sub1_cheapest_single_columns", {{4, 2, F}, {F, F, 7}}, M::suboptimal1, {1, 2}, 9},
        // Reduction (a) alone: row 1's only choice is column 0, which row 0
        // gives up; every column has two valid elements, so (b) finds nothing.
        // Greedy alone would give row 0 column 0 and leave row 1 out.
        SolveCase{"sub1_row_reduction", {{1, 5}, {3, F}, {F, 4}}, M::suboptimal1, {-1, 0, 1}, 7},
        SolveCase{"sub1_row_reduction_greedy", {{1, 5}, {3, F}, {F, 4}}, M::suboptimal2, {0, -1, 1}, 5},
        // Reduction (b) alone: every row has two valid elements, but column 1
        // has only row 0 and column 2 only row 1; row 0 gives up column 0.
        SolveCase{"sub1_column_reduction", {{1, 9, F}, {2, F, 3}}, M::suboptimal1, {1, 0}, 11},
        SolveCase{"sub1_column_reduction_greedy", {{1, 9, F}, {2, F, 3}}, M::suboptimal2, {0, 2}, 4},
        // The reductions repeat: row 1 gives up column 1 (its column 0 is its
        // own), after which column 1 is row 0's alone and row 0 gives up column
        // 2 in the second round.
        SolveCase{"sub1_reductions_repeat",
                  {{F, 5, 1, F}, {2, 3, F, F}, {F, F, 4, 6}, {F, F, 7, 8}},
                  M::suboptimal1,
                  {1, 0, 2, 3},
                  19},
        // Reduction (a) repeats too: column 1 is row 1's only choice, so row 0
        // gives it up; column 0 is then row 0's only one, and in the second
        // round rows 2 and 3 give column 0 up.
        SolveCase{"sub1_row_reductions_repeat",
                  {{5, 9, F}, {F, 3, F}, {1, F, 4}, {2, F, 6}},
                  M::suboptimal1,
                  {0, 1, 2, -1},
                  12},
        SolveCase{"sub1_row_reductions_repeat_greedy",
                  {{5, 9, F}, {F, 3, F}, {1, F, 4}, {2, F, 6}},
                  M::suboptimal2,
                  {-1, 1, 0, 2},
                  10},
        SolveCase{"sub1_reductions_repeat_greedy",
                  {{F, 5, 1, F}, {2, 3, F, F}, {F, F, 4, 6}, {F, F, 7, 8}},
                  M::suboptimal2,
                  {2, 0, 3, -1},
                  9},
        // Reduction (d2): a column whose rows have no other choice takes the
        // cheapest of them, here the later one.
        SolveCase{"sub1_cheapest_single_rows", {{5, F}, {1, F}}, M::suboptimal1, {-1, 0}, 1},
        SolveCase{"no_columns", {{}, {}}, M::optimal, {-1, -1}, 0},
        SolveCase{"empty", {}, M::optimal, {}, 0},
        SolveCase{"empty_greedy", {}, M::suboptimal2, {}, 0},
        SolveCase{"unknown_method", {{1, 2}, {2, 1}}, static_cast<M::TMethod>(3), {}, 0},
        SolveCase{"ragged_rows", {{1, 2}, {2}}, M::optimal, {}, 0}),
    [](const ::testing::TestParamInfo<SolveCase>& info) { return std::string(info.param.name); });

TEST(AssignmentOptimal, MatchesBruteForceOnRandomMatrices) {
  std::mt19937 rng(12345);
  AssignmentProblemSolver solver;
  for (int trial = 0; trial < 600; ++trial) {
    const int rows = 1 + static_cast<int>(rng() % 5);
    const int cols = 1 + static_cast<int>(rng() % 5);
    // Small integers give many ties and zeros; the others are 1 - IoU like.
    const bool integers = trial % 2 == 0;
    Matrix m(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(cols)));
    for (auto& row : m)
      for (double& v : row)
        v = integers ? static_cast<double>(rng() % 4)
                     : std::uniform_real_distribution<double>(0, 1)(rng);
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ": " << rows << " x " << cols);
    std::vector<int> a;
    const double cost = solver.Solve(m, a, AssignmentProblemSolver::optimal);
    ExpectValidAssignment(m, a, cost);
    EXPECT_NEAR(cost, BruteForceMinimum(m), 1e-12);
  }
}

TEST(AssignmentOptimal, FindsAHiddenZeroPermutationOfALargeMatrix) {
  const int n = 60;
  std::mt19937 rng(7);
  std::vector<int> perm(n);
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), rng);
  Matrix m(n, std::vector<double>(n));
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      m[static_cast<size_t>(r)][static_cast<size_t>(c)] =
          c == perm[static_cast<size_t>(r)]
              ? 0.0
              : 0.1 + std::uniform_real_distribution<double>(0, 1)(rng);
  AssignmentProblemSolver solver;
  std::vector<int> a;
  EXPECT_EQ(solver.Solve(m, a, AssignmentProblemSolver::optimal), 0.0);
  EXPECT_EQ(a, perm);
}

TEST(AssignmentApproximate, GiveValidAssignmentsNoCheaperThanOptimal) {
  std::mt19937 rng(99);
  AssignmentProblemSolver solver;
  for (int trial = 0; trial < 300; ++trial) {
    const int rows = 1 + static_cast<int>(rng() % 5);
    const int cols = 1 + static_cast<int>(rng() % 5);
    Matrix m(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(cols)));
    for (auto& row : m)
      for (double& v : row) v = static_cast<double>(rng() % 10);
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    std::vector<int> best;
    const double optimum = solver.Solve(m, best, AssignmentProblemSolver::optimal);
    for (AssignmentProblemSolver::TMethod method :
         {AssignmentProblemSolver::suboptimal1, AssignmentProblemSolver::suboptimal2}) {
      std::vector<int> a;
      const double cost = solver.Solve(m, a, method);
      ExpectValidAssignment(m, a, cost);
      EXPECT_GE(cost, optimum);
    }
  }
}

TEST(AssignmentOptimal, ReportsEveryNegativeElementAndGoesOn) {
  Matrix m = {{-1, 2}, {3, -4}};
  AssignmentProblemSolver solver;
  std::vector<int> a;
  ::testing::internal::CaptureStdout();
  const double cost = solver.Solve(m, a, AssignmentProblemSolver::optimal);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "All matrix elements have to be non-negative.\n"
            "All matrix elements have to be non-negative.\n");
  EXPECT_EQ(a, (std::vector<int>{0, 1}));
  EXPECT_EQ(cost, -5.0);
}

TEST(AssignmentOptimal, EndsOnElementsThatCanNeverBecomeZero) {
  // Rows of infinities or NaN cannot be reduced: the solver stops with the
  // pairs found so far instead of looping.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  AssignmentProblemSolver solver;
  for (double bad : {inf, nan}) {
    SCOPED_TRACE(bad);
    Matrix m = {{1, 2}, {bad, bad}};
    std::vector<int> a;
    const double cost = solver.Solve(m, a, AssignmentProblemSolver::optimal);
    EXPECT_EQ(a, (std::vector<int>{0, -1}));
    EXPECT_EQ(cost, 1.0);
  }
}

}  // namespace
