// The plain messages of a relocation: what the user is told, as data.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace ncreloc {

// Plain messages for the user, in the order they arose.  The NC code only
// collects them; the application shows them.
using MessageList = std::vector<std::u16string>;

// How a step ended, in the shape the plan, the relocation and its check all
// share beside what each found or changed: the messages for the user, in
// order, and the error that ended the step.  The error is the exception as
// raised, so that the error box still names the code address where it arose
// when the application raises it again after the messages.
struct StepEnd {
  MessageList messages;
  std::exception_ptr error;
};

}  // namespace ncreloc
