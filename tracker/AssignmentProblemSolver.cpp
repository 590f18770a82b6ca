#include "AssignmentProblemSolver.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdio>

namespace {

// Marks a forbidden pair in the approximate methods and starts every
// minimum search.
const double kForbidden = DBL_MAX;

inline size_t At(int row, int col, int nRows) {
  return static_cast<size_t>(row) + static_cast<size_t>(nRows) * static_cast<size_t>(col);
}

inline bool IsValid(double v) { return v < kForbidden; }

// Assigns row to col, adds the element to the cost and forbids the row and
// the column.
void Take(int* assignment, double* cost, std::vector<double>& dist, int nRows, int nCols, int row,
          int col) {
  assignment[row] = col;
  *cost += dist[At(row, col, nRows)];
  for (int r = 0; r < nRows; ++r) dist[At(r, col, nRows)] = kForbidden;
  for (int c = 0; c < nCols; ++c) dist[At(row, c, nRows)] = kForbidden;
}

// Greedy finish: the smallest element left (first in row order on equal
// values) is taken until none is left.
void Greedy(int* assignment, double* cost, std::vector<double>& dist, int nRows, int nCols) {
  for (;;) {
    double minValue = kForbidden;
    int bestRow = -1;
    int bestCol = -1;
    for (int r = 0; r < nRows; ++r) {
      for (int c = 0; c < nCols; ++c) {
        const double v = dist[At(r, c, nRows)];
        if (IsValid(v) && v < minValue) {
          minValue = v;
          bestRow = r;
          bestCol = c;
        }
      }
    }
    if (bestRow < 0) return;
    Take(assignment, cost, dist, nRows, nCols, bestRow, bestCol);
  }
}

}  // namespace

AssignmentProblemSolver::AssignmentProblemSolver() {}

AssignmentProblemSolver::~AssignmentProblemSolver() {}

double AssignmentProblemSolver::Solve(std::vector<std::vector<double> >& cost,
                                      std::vector<int>& assignment, TMethod method) {
  assignment.clear();
  if (method != optimal && method != suboptimal1 && method != suboptimal2) return 0.0;
  const int nRows = static_cast<int>(cost.size());
  if (nRows == 0) return 0.0;
  const int nCols = static_cast<int>(cost[0].size());
  for (const std::vector<double>& row : cost)
    if (static_cast<int>(row.size()) != nCols) return 0.0;

  std::vector<double> distIn(static_cast<size_t>(nRows) * static_cast<size_t>(nCols));
  for (int r = 0; r < nRows; ++r)
    for (int c = 0; c < nCols; ++c)
      distIn[At(r, c, nRows)] = cost[static_cast<size_t>(r)][static_cast<size_t>(c)];

  std::vector<int> result(static_cast<size_t>(nRows), -1);
  double total = 0.0;
  switch (method) {
    case optimal:
      assignmentoptimal(result.data(), &total, distIn.data(), nRows, nCols);
      break;
    case suboptimal1:
      assignmentsuboptimal1(result.data(), &total, distIn.data(), nRows, nCols);
      break;
    case suboptimal2:
      assignmentsuboptimal2(result.data(), &total, distIn.data(), nRows, nCols);
      break;
  }
  assignment = result;
  return total;
}

// ---- optimal method ------------------------------------------------------------

void AssignmentProblemSolver::assignmentoptimal(int* assignment, double* cost, const double* distIn,
                                                int nRows, int nCols) {
  for (int r = 0; r < nRows; ++r) assignment[r] = -1;
  *cost = 0.0;

  const size_t nElements = static_cast<size_t>(nRows) * static_cast<size_t>(nCols);
  std::vector<double> dist(distIn, distIn + nElements);
  for (size_t i = 0; i < nElements; ++i)
    if (dist[i] < 0.0) std::printf("All matrix elements have to be non-negative.\n");

  std::vector<char> coveredCols(static_cast<size_t>(nCols), 0);
  std::vector<char> coveredRows(static_cast<size_t>(nRows), 0);
  std::vector<char> star(nElements, 0);
  std::vector<char> newStar(nElements, 0);
  std::vector<char> prime(nElements, 0);

  int minDim;
  if (nCols < nRows) {
    // Fewer columns than rows: reduce the columns and star one zero per
    // column, each in its own row.
    for (int c = 0; c < nCols; ++c) {
      double minValue = kForbidden;
      for (int r = 0; r < nRows; ++r)
        if (dist[At(r, c, nRows)] < minValue) minValue = dist[At(r, c, nRows)];
      for (int r = 0; r < nRows; ++r) dist[At(r, c, nRows)] -= minValue;
    }
    for (int c = 0; c < nCols; ++c) {
      for (int r = 0; r < nRows; ++r) {
        if (dist[At(r, c, nRows)] == 0.0 && !coveredRows[static_cast<size_t>(r)]) {
          star[At(r, c, nRows)] = 1;
          coveredCols[static_cast<size_t>(c)] = 1;
          coveredRows[static_cast<size_t>(r)] = 1;
          break;
        }
      }
    }
    for (int r = 0; r < nRows; ++r) coveredRows[static_cast<size_t>(r)] = 0;
    minDim = nCols;
  } else {
    // Reduce the rows and star one zero per row, each in its own column.
    for (int r = 0; r < nRows; ++r) {
      double minValue = kForbidden;
      for (int c = 0; c < nCols; ++c)
        if (dist[At(r, c, nRows)] < minValue) minValue = dist[At(r, c, nRows)];
      for (int c = 0; c < nCols; ++c) dist[At(r, c, nRows)] -= minValue;
    }
    for (int r = 0; r < nRows; ++r) {
      for (int c = 0; c < nCols; ++c) {
        if (dist[At(r, c, nRows)] == 0.0 && !coveredCols[static_cast<size_t>(c)]) {
          star[At(r, c, nRows)] = 1;
          coveredCols[static_cast<size_t>(c)] = 1;
          break;
        }
      }
    }
    minDim = nRows;
  }

  // The steps call each other in a cycle (2a -> 2b -> 3 -> 4 -> 2a and
  // 3 -> 5 -> 3); run as a loop so the depth does not grow with the matrix.
  for (;;) {
    if (step2b(coveredCols, nCols, minDim)) break;
    bool stuck = false;
    for (;;) {
      int zeroRow = -1;
      int zeroCol = -1;
      if (step3(dist, star, prime, coveredCols, coveredRows, nRows, nCols, zeroRow, zeroCol)) {
        step4(star, newStar, prime, coveredRows, nRows, nCols, zeroRow, zeroCol);
        step2a(star, coveredCols, nRows, nCols);
        break;
      }
      if (!step5(dist, coveredCols, coveredRows, nRows, nCols)) {
        stuck = true;
        break;
      }
    }
    if (stuck) break;
  }

  buildassignmentvector(assignment, star, nRows, nCols);
  computeassignmentcost(assignment, cost, distIn, nRows);
}

void AssignmentProblemSolver::buildassignmentvector(int* assignment, const std::vector<char>& star,
                                                    int nRows, int nCols) {
  for (int r = 0; r < nRows; ++r) {
    for (int c = 0; c < nCols; ++c) {
      if (star[At(r, c, nRows)]) {
        assignment[r] = c;
        break;
      }
    }
  }
}

void AssignmentProblemSolver::computeassignmentcost(const int* assignment, double* cost,
                                                    const double* distIn, int nRows) {
  for (int r = 0; r < nRows; ++r)
    if (assignment[r] >= 0) *cost += distIn[At(r, assignment[r], nRows)];
}

void AssignmentProblemSolver::step2a(std::vector<char>& star, std::vector<char>& coveredCols,
                                     int nRows, int nCols) {
  for (int c = 0; c < nCols; ++c) {
    for (int r = 0; r < nRows; ++r) {
      if (star[At(r, c, nRows)]) {
        coveredCols[static_cast<size_t>(c)] = 1;
        break;
      }
    }
  }
}

// True when every needed pair is starred.
bool AssignmentProblemSolver::step2b(std::vector<char>& coveredCols, int nCols, int minDim) {
  int covered = 0;
  for (int c = 0; c < nCols; ++c)
    if (coveredCols[static_cast<size_t>(c)]) ++covered;
  return covered == minDim;
}

// Primes uncovered zeros. True with the zero to start step 4 from when a
// primed zero has no starred zero in its row; false when no uncovered zero
// is left (step 5 follows).
bool AssignmentProblemSolver::step3(std::vector<double>& dist, std::vector<char>& star,
                                    std::vector<char>& prime, std::vector<char>& coveredCols,
                                    std::vector<char>& coveredRows, int nRows, int nCols,
                                    int& zeroRow, int& zeroCol) {
  bool zerosFound = true;
  while (zerosFound) {
    zerosFound = false;
    for (int c = 0; c < nCols; ++c) {
      if (coveredCols[static_cast<size_t>(c)]) continue;
      for (int r = 0; r < nRows; ++r) {
        if (coveredRows[static_cast<size_t>(r)] || dist[At(r, c, nRows)] != 0.0) continue;
        prime[At(r, c, nRows)] = 1;
        int starCol = 0;
        while (starCol < nCols && !star[At(r, starCol, nRows)]) ++starCol;
        if (starCol == nCols) {
          zeroRow = r;
          zeroCol = c;
          return true;
        }
        coveredRows[static_cast<size_t>(r)] = 1;
        coveredCols[static_cast<size_t>(starCol)] = 0;
        zerosFound = true;
        break;
      }
    }
  }
  return false;
}

// Alternating path from the primed zero at (row, col): primes become stars
// and the stars on the path are removed.
void AssignmentProblemSolver::step4(std::vector<char>& star, std::vector<char>& newStar,
                                    std::vector<char>& prime, std::vector<char>& coveredRows,
                                    int nRows, int nCols, int row, int col) {
  newStar = star;
  newStar[At(row, col, nRows)] = 1;

  int starCol = col;
  int starRow = 0;
  while (starRow < nRows && !star[At(starRow, starCol, nRows)]) ++starRow;
  while (starRow < nRows) {
    newStar[At(starRow, starCol, nRows)] = 0;
    const int primeRow = starRow;
    int primeCol = 0;
    while (primeCol < nCols && !prime[At(primeRow, primeCol, nRows)]) ++primeCol;
    if (primeCol == nCols) break;  // a covered row always holds its prime
    newStar[At(primeRow, primeCol, nRows)] = 1;
    starCol = primeCol;
    starRow = 0;
    while (starRow < nRows && !star[At(starRow, starCol, nRows)]) ++starRow;
  }

  std::fill(prime.begin(), prime.end(), 0);
  star = newStar;
  std::fill(coveredRows.begin(), coveredRows.end(), 0);
}

// Adds the smallest uncovered element to the covered rows and subtracts it
// from the uncovered columns. False when every uncovered element is +inf
// or NaN (or none is left): nothing can become zero any more.
bool AssignmentProblemSolver::step5(std::vector<double>& dist, std::vector<char>& coveredCols,
                                    std::vector<char>& coveredRows, int nRows, int nCols) {
  double h = kForbidden;
  bool found = false;
  for (int r = 0; r < nRows; ++r) {
    if (coveredRows[static_cast<size_t>(r)]) continue;
    for (int c = 0; c < nCols; ++c) {
      if (coveredCols[static_cast<size_t>(c)]) continue;
      const double v = dist[At(r, c, nRows)];
      if (v <= kForbidden) found = true;
      if (v < h) h = v;
    }
  }
  if (!found) return false;

  for (int r = 0; r < nRows; ++r)
    if (coveredRows[static_cast<size_t>(r)])
      for (int c = 0; c < nCols; ++c) dist[At(r, c, nRows)] += h;
  for (int c = 0; c < nCols; ++c)
    if (!coveredCols[static_cast<size_t>(c)])
      for (int r = 0; r < nRows; ++r) dist[At(r, c, nRows)] -= h;
  return true;
}

// ---- approximate methods -------------------------------------------------------

void AssignmentProblemSolver::assignmentsuboptimal1(int* assignment, double* cost,
                                                    const double* distIn, int nRows, int nCols) {
  const size_t nElements = static_cast<size_t>(nRows) * static_cast<size_t>(nCols);
  std::vector<double> dist(distIn, distIn + nElements);
  for (int r = 0; r < nRows; ++r) assignment[r] = -1;
  *cost = 0.0;

  // Valid elements per row and per column.
  std::vector<int> validInRow(static_cast<size_t>(nRows), 0);
  std::vector<int> validInCol(static_cast<size_t>(nCols), 0);
  bool anyForbidden = false;
  bool anyValid = false;
  for (int r = 0; r < nRows; ++r) {
    for (int c = 0; c < nCols; ++c) {
      if (IsValid(dist[At(r, c, nRows)])) {
        ++validInRow[static_cast<size_t>(r)];
        ++validInCol[static_cast<size_t>(c)];
        anyValid = true;
      } else {
        anyForbidden = true;
      }
    }
  }

  if (anyForbidden) {
    if (!anyValid) return;

    bool repeat = true;
    while (repeat) {
      repeat = false;
      // (a) A column that is some row's only choice is withdrawn from the
      // rows that have other choices.
      for (int c = 0; c < nCols; ++c) {
        bool single = false;
        for (int r = 0; r < nRows; ++r) {
          if (IsValid(dist[At(r, c, nRows)]) && validInRow[static_cast<size_t>(r)] == 1) {
            single = true;
            break;
          }
        }
        if (!single) continue;
        for (int r = 0; r < nRows; ++r) {
          if (validInRow[static_cast<size_t>(r)] > 1 && IsValid(dist[At(r, c, nRows)])) {
            dist[At(r, c, nRows)] = kForbidden;
            --validInRow[static_cast<size_t>(r)];
            --validInCol[static_cast<size_t>(c)];
            repeat = true;
          }
        }
      }
      // (b) The same with rows and columns exchanged.
      if (nCols > 1) {
        for (int r = 0; r < nRows; ++r) {
          bool single = false;
          for (int c = 0; c < nCols; ++c) {
            if (IsValid(dist[At(r, c, nRows)]) && validInCol[static_cast<size_t>(c)] == 1) {
              single = true;
              break;
            }
          }
          if (!single) continue;
          for (int c = 0; c < nCols; ++c) {
            if (validInCol[static_cast<size_t>(c)] > 1 && IsValid(dist[At(r, c, nRows)])) {
              dist[At(r, c, nRows)] = kForbidden;
              --validInRow[static_cast<size_t>(r)];
              --validInCol[static_cast<size_t>(c)];
              repeat = true;
            }
          }
        }
      }
    }

    // (d1) A row with several choices, all in columns that only it can
    // take, takes the cheapest.
    for (int r = 0; r < nRows; ++r) {
      if (validInRow[static_cast<size_t>(r)] <= 1) continue;
      bool allSingle = true;
      double minValue = kForbidden;
      int bestCol = -1;
      for (int c = 0; c < nCols; ++c) {
        const double v = dist[At(r, c, nRows)];
        if (!IsValid(v)) continue;
        if (validInCol[static_cast<size_t>(c)] > 1) {
          allSingle = false;
          break;
        }
        if (validInCol[static_cast<size_t>(c)] == 1 && v < minValue) {
          minValue = v;
          bestCol = c;
        }
      }
      if (allSingle && bestCol >= 0) Take(assignment, cost, dist, nRows, nCols, r, bestCol);
    }

    // (d2) A column with several choices, all in rows that only it can
    // take, takes the cheapest.
    for (int c = 0; c < nCols; ++c) {
      if (validInCol[static_cast<size_t>(c)] <= 1) continue;
      bool allSingle = true;
      double minValue = kForbidden;
      int bestRow = -1;
      for (int r = 0; r < nRows; ++r) {
        const double v = dist[At(r, c, nRows)];
        if (!IsValid(v)) continue;
        if (validInRow[static_cast<size_t>(r)] > 1) {
          allSingle = false;
          break;
        }
        if (validInRow[static_cast<size_t>(r)] == 1 && v < minValue) {
          minValue = v;
          bestRow = r;
        }
      }
      if (allSingle && bestRow >= 0) Take(assignment, cost, dist, nRows, nCols, bestRow, c);
    }
  }

  Greedy(assignment, cost, dist, nRows, nCols);
}

void AssignmentProblemSolver::assignmentsuboptimal2(int* assignment, double* cost,
                                                    const double* distIn, int nRows, int nCols) {
  const size_t nElements = static_cast<size_t>(nRows) * static_cast<size_t>(nCols);
  std::vector<double> dist(distIn, distIn + nElements);
  for (int r = 0; r < nRows; ++r) assignment[r] = -1;
  *cost = 0.0;
  Greedy(assignment, cost, dist, nRows, nCols);
}
