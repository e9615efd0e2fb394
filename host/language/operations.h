// The series operations of the script language and the element-wise
// kernels of its operators, over float series of one value a bar in which a
// blank (an element no function wrote) is the untouched marker.
//
// Every kernel keeps three rules: a value is computed in double precision
// from its float inputs and rounded once to float; a blank input makes the
// element blank, never 0; and element i depends only on elements 0 ... i of
// its inputs (no operation looks at a later bar).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velt::host {

enum class SeriesOp {
  Back,       // back(x, n): x n bars back
  Cross,      // cross(a, b): 1 where a crosses above b (a > b now, a <= b the bar before)
  CrossDown,  // cross_down(a, b): 1 where a crosses below b
  Since,      // since(c): bars since c was last true (0 where it is true)
  Held,       // held(c, n): how many of the last n bars c was true on
  Sum,        // sum(x, n): the sum of the last n bars
  Highest,    // highest(x, n): the highest of the last n bars
  Lowest,     // lowest(x, n): the lowest of the last n bars
  Total,      // total(x): the running total from the series' first value
  Abs,        // abs(x)
  Max,        // max(a, b): the larger
  Min,        // min(a, b): the smaller
  Choose,     // choose(c, a, b): a where c is true, else b
};

struct OperationInfo {
  const char* name;
  SeriesOp op;
  int series;         // how many series it takes (before the window)
  bool window;        // a constant n follows them
  bool earlier_bars;  // it reads earlier bars than the current one
  const char* form;   // as the help writes it
  const char* gives;
};

// The operation called exactly `name` (they are lower case), or null.
const OperationInfo* FindOperation(const std::string& name);
const OperationInfo& InfoOf(SeriesOp op);
// Every operation, in the order of the help.
const OperationInfo* Operations(size_t* count);

// The element-wise operators. `a` and `b` have `count` elements each.
enum class Arith { Add, Subtract, Multiply, Divide };
enum class Compare { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };
void ArithKernel(Arith op, const float* a, const float* b, float* out, size_t count);
// 1 or 0; a NaN on either side satisfies no comparison (0), != included.
void CompareKernel(Compare op, const float* a, const float* b, float* out, size_t count);
// and / or of truth values (true: neither 0 nor NaN).
void LogicKernel(bool is_and, const float* a, const float* b, float* out, size_t count);
void NotKernel(const float* a, float* out, size_t count);
void NegateKernel(const float* a, float* out, size_t count);

// Room the kernels and the evaluator work in, kept by the caller from one
// operation to the next so that a long series takes no new memory each time.
// (Owned, not thread-local: one a caller, as many as its threads.)
struct Workspace {
  std::vector<int32_t> keys;               // the extremes' running extremes
  std::vector<uint32_t> bounds;            // the sums' bounds of runs of values, two a run
  std::vector<std::vector<float>> series;  // free series for operands
};

// A series operation: `in[0 ... series-1]` its series, `n` its window.
void OperationKernel(SeriesOp op, const float* const* in, int32_t n, float* out, size_t count,
                     Workspace* room = nullptr);

// Whether a value counts as true: neither 0 nor NaN (a blank is neither).
bool Truth(float v);

}  // namespace velt::host
