// Where the machine goes at one line, in the original program and in the
// relocated one: for the explanation of a refusal of the tool-path check.
#pragma once

#include <string>

namespace ncreloc {

class LineList;
struct RelocationPlan;

// " At this line the machine goes to X… Y… in the original, to X… Y… after
// the relocation." with X and Y to three decimals or "unknown", read by a
// plain run of both versions in the order the machine runs them (the main
// program, each call running its body).  Empty where that reading does not
// reach the line or sees no difference there: the check's own model then
// knows more than this reading, and no positions are better than wrong ones.
std::u16string WhereTheMachineGoes(const LineList& before, const LineList& after,
                                   const RelocationPlan& plan, int line);

}  // namespace ncreloc
