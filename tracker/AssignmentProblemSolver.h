// Assignment of rows (tracks) to columns (detections) of a rectangular cost
// matrix: each row gets at most one column and each column at most one row.
// The optimal method minimises the total cost (Hungarian method in the step
// form of Munkres); the two approximate methods are faster.
#ifndef TRACKER_ASSIGNMENTPROBLEMSOLVER_H
#define TRACKER_ASSIGNMENTPROBLEMSOLVER_H

#include <vector>

class AssignmentProblemSolver {
 public:
  enum TMethod { optimal = 0, suboptimal1 = 1, suboptimal2 = 2 };

  AssignmentProblemSolver();
  ~AssignmentProblemSolver();

  // cost[r][c] for N rows of M columns (M taken from row 0). assignment is
  // replaced by one column per row, -1 for a row left without one. Returns
  // the sum of cost[r][assignment[r]] over the assigned rows. The matrix is
  // not changed. An unknown method, an empty matrix or rows of unequal
  // length leave the assignment empty and give 0.
  double Solve(std::vector<std::vector<double> >& cost, std::vector<int>& assignment,
               TMethod method);

 private:
  // All steps work on the matrix stored column by column: element (r, c)
  // at index r + N * c.
  void assignmentoptimal(int* assignment, double* cost, const double* distIn, int nRows, int nCols);
  void buildassignmentvector(int* assignment, const std::vector<char>& star, int nRows, int nCols);
  void computeassignmentcost(const int* assignment, double* cost, const double* distIn, int nRows);
  void step2a(std::vector<char>& star, std::vector<char>& coveredCols, int nRows, int nCols);
  bool step2b(std::vector<char>& coveredCols, int nCols, int minDim);
  bool step3(std::vector<double>& dist, std::vector<char>& star, std::vector<char>& prime,
             std::vector<char>& coveredCols, std::vector<char>& coveredRows, int nRows, int nCols,
             int& zeroRow, int& zeroCol);
  void step4(std::vector<char>& star, std::vector<char>& newStar, std::vector<char>& prime,
             std::vector<char>& coveredRows, int nRows, int nCols, int row, int col);
  bool step5(std::vector<double>& dist, std::vector<char>& coveredCols,
             std::vector<char>& coveredRows, int nRows, int nCols);
  void assignmentsuboptimal1(int* assignment, double* cost, const double* distIn, int nRows,
                             int nCols);
  void assignmentsuboptimal2(int* assignment, double* cost, const double* distIn, int nRows,
                             int nCols);
};

#endif
