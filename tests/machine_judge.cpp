// The machine model, line by line: words, modes, origins and calls, run for
// both programs at once and compared after every line that moves.
#include "machine_judge.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

constexpr double kTolerance = 0.001 + 1e-9;
// Origins within the tolerance count as one, as the model says.
constexpr double kSameOrigin = kTolerance;
constexpr int kMaxLevels = 16;
constexpr int kTargetReach = 2;  // non-empty lines from a call target down to its call
constexpr std::size_t kNameLength = 255;
constexpr std::u16string_view kSubCall = u"SUBCALL";

enum Axis { kX = 0, kY = 1 };

struct Value {
  bool known = false;
  double v = 0;
};

Value Known(double v) { return {true, v}; }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }
bool IsLetter(char16_t c) { return Upper(c) >= u'A' && Upper(c) <= u'Z'; }

// Keywords compare ignoring case, where the long s counts as an "s".
bool StartsWithIgnoreCase(std::u16string_view line, std::u16string_view word) {
  if (line.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char16_t c = line[i] == u'\u017F' ? u'S' : Upper(line[i]);
    if (c != word[i]) return false;
  }
  return true;
}
bool IsSubBegin(std::u16string_view line) { return StartsWithIgnoreCase(line, u"SUBBEGIN"); }
bool IsSubEnd(std::u16string_view line) { return StartsWithIgnoreCase(line, u"SUBEND"); }

bool IsEmptyLine(std::u16string_view line) {
  for (char16_t c : line) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

// A subroutine name: the text after the keyword, cut to its length, then
// without control characters and blanks at either end.
std::u16string Name(std::u16string_view rest) {
  rest = rest.substr(0, kNameLength);
  while (!rest.empty() && rest.front() <= u' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() <= u' ') rest.remove_suffix(1);
  return std::u16string(rest);
}

// Names compare ignoring case, here for ASCII and the Latin-1 letters.
std::u16string Folded(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) {
    if (c >= u'\u00E0' && c <= u'\u00FE' && c != u'\u00F7') {
      c = static_cast<char16_t>(c - 0x20);
    } else {
      c = Upper(c);
    }
  }
  return out;
}

// What one line tells the machine.
struct Reading {
  int words[2] = {0, 0};  // X and Y words
  Value xy[2];
  int centre_words[2] = {0, 0};  // I and J words
  Value centre[2];
  bool machine_position = false;  // G53
  bool loses_position = false;    // G10, G28, G30, G51, G52, G68, G92, G of unknown value
  int distance = 0;               // 90 or 91 where the line sets it
  int arc_distance = 0;           // 901 or 911 where the line sets it
};

// The number after an address letter from `at` on: optional blanks, sign,
// blanks, then digits with at most one decimal point.  Leaves `at` after it.
Value Number(std::u16string_view text, std::size_t& at) {
  std::size_t k = at;
  while (k < text.size() && IsBlank(text[k])) ++k;
  bool negative = false;
  if (k < text.size() && (text[k] == u'+' || text[k] == u'-')) {
    negative = text[k] == u'-';
    ++k;
    while (k < text.size() && IsBlank(text[k])) ++k;
  }
  std::string number = "0";
  int digits = 0;
  bool point = false;
  for (; k < text.size(); ++k) {
    if (IsDigit(text[k])) {
      ++digits;
    } else if (text[k] == u'.' && !point) {
      point = true;
    } else {
      break;
    }
    number += static_cast<char>(text[k]);
  }
  if (digits == 0) return {};
  double v = 0;
  std::from_chars(number.data(), number.data() + number.size(), v);
  at = k;
  return Known(negative ? -v : v);
}

// A G value in tenths (G90.1 is 901), or -1 for other values.
int GTenths(double v) {
  const double tenths = std::round(v * 10);
  if (std::fabs(v * 10 - tenths) > 1e-6 || tenths < 0 || tenths > 10000) return -1;
  return static_cast<int>(tenths);
}

void AddWord(int& count, Value& slot, const Value& value) {
  ++count;
  slot = count == 1 ? value : Value{};
}

Reading Read(std::u16string_view text) {
  Reading r;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'(') {
      const std::size_t close = text.find(u')', i + 1);
      if (close == std::u16string_view::npos) break;
      i = close + 1;
      continue;
    }
    if (c == u';') break;
    ++i;
    if (!IsLetter(c)) continue;
    const Value value = Number(text, i);
    switch (Upper(c)) {
      case u'X': AddWord(r.words[kX], r.xy[kX], value); break;
      case u'Y': AddWord(r.words[kY], r.xy[kY], value); break;
      case u'I': AddWord(r.centre_words[kX], r.centre[kX], value); break;
      case u'J': AddWord(r.centre_words[kY], r.centre[kY], value); break;
      case u'G': {
        if (!value.known) {
          r.loses_position = true;
          break;
        }
        switch (GTenths(value.v)) {
          case 900: r.distance = 90; break;
          case 910: r.distance = 91; break;
          case 901: r.arc_distance = 901; break;
          case 911: r.arc_distance = 911; break;
          case 530: r.machine_position = true; break;
          default: {
            // These with any decimals (G28.1, G92.1).
            const double whole = std::trunc(value.v);
            if (whole == 10 || whole == 28 || whole == 30 || whole == 51 || whole == 52 ||
                whole == 68 || whole == 92) {
              r.loses_position = true;
            }
            break;
          }
        }
        break;
      }
      default: break;
    }
  }
  return r;
}

// One line as the machine ran it.
struct Step {
  int line = -1;
  int depth = 0;  // 0: the main program
  Value origin[2];
  bool moves = false;             // holds an X or Y word
  bool absolute_centre = false;   // G90.1 after the line's own words
  bool centre_word[2] = {false, false};
  bool incremental_word[2] = {false, false};  // the axis's word is G91 and no G53
  Value position[2];                          // after the line
  Value centre[2];
  bool call = false;
  std::u16string name;
};

struct Definition {
  std::u16string name;
  int first = 0;  // first body line
  int end = 0;    // its SUBEND line, or the end of the file
};

// A program's lines and definitions, run a line at a time.
class Machine {
 public:
  Machine(const std::vector<std::u16string>& lines, long long budget)
      : lines_(lines), budget_(budget) {
    main_end_ = static_cast<int>(lines.size());
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
      if (!IsSubBegin(lines[i])) continue;
      if (definitions_.empty()) main_end_ = i;
      Definition d;
      d.name = Name(std::u16string_view(lines[i]).substr(8));
      d.first = i + 1;
      int k = i + 1;
      while (k < static_cast<int>(lines.size()) && !IsSubEnd(lines[k])) ++k;
      d.end = k;
      first_definition_.emplace(Folded(d.name), static_cast<int>(definitions_.size()));
      definitions_.push_back(d);
      i = k;
    }
    Frame main;
    main.end = main_end_;
    main.origin[kX] = main.origin[kY] = Known(0);
    frames_.push_back(main);
    position_[kX] = position_[kY] = Known(0);
  }

  int MainEnd() const { return main_end_; }
  bool OverBudget() const { return over_budget_; }

  // Runs the next line; false at the end of the run or beyond the budget.
  bool Next(Step& step) {
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame.next >= frame.end) {
        frames_.pop_back();
        continue;
      }
      const int i = frame.next++;
      const std::u16string_view text = lines_[i];
      if (IsSubBegin(text) || IsSubEnd(text)) continue;
      if (++run_ > budget_) {
        over_budget_ = true;
        return false;
      }
      const std::size_t call_at = text.find(kSubCall);
      const Reading r = Read(text.substr(0, call_at));
      step = Step{};
      step.line = i;
      step.depth = static_cast<int>(frames_.size()) - 1;
      step.origin[kX] = frame.origin[kX];
      step.origin[kY] = frame.origin[kY];
      Run(r, frame, step);
      if (call_at != std::u16string_view::npos) {
        step.call = true;
        step.name = Name(text.substr(call_at + kSubCall.size()));
        Call(step.name);
      }
      return true;
    }
    return false;
  }

 private:
  struct Frame {
    int next = 0;
    int end = 0;
    Value origin[2];
    int definition = -1;
  };

  void Run(const Reading& r, const Frame& frame, Step& step) {
    if (r.distance != 0) incremental_ = r.distance == 91;
    if (r.arc_distance != 0) absolute_centre_ = r.arc_distance == 901;
    for (int a : {kX, kY}) {
      if (r.words[a] == 0) continue;
      step.moves = true;
      step.incremental_word[a] = incremental_ && !r.machine_position;
      const Value word = r.xy[a];
      if (!word.known) {
        position_[a] = {};
      } else if (r.machine_position) {
        position_[a] = word;
      } else if (incremental_) {
        if (position_[a].known) position_[a].v += word.v;
      } else {
        position_[a] = frame.origin[a].known ? Known(frame.origin[a].v + word.v) : Value{};
      }
    }
    if (r.loses_position) position_[kX] = position_[kY] = {};
    step.absolute_centre = absolute_centre_;
    if (absolute_centre_) {
      for (int a : {kX, kY}) {
        if (r.centre_words[a] == 0) continue;
        step.centre_word[a] = true;
        const Value word = r.centre[a];
        step.centre[a] = word.known && frame.origin[a].known
                             ? Known(frame.origin[a].v + word.v) : Value{};
      }
    }
    step.position[kX] = position_[kX];
    step.position[kY] = position_[kY];
  }

  void Call(const std::u16string& name) {
    const auto it = first_definition_.find(Folded(name));
    const int found = it == first_definition_.end() ? -1 : it->second;
    bool followed = found >= 0 && static_cast<int>(frames_.size()) <= kMaxLevels;
    for (const Frame& f : frames_) {
      if (found >= 0 && f.definition == found) followed = false;  // recursive
    }
    if (!followed) {
      position_[kX] = position_[kY] = {};
      return;
    }
    Frame body;
    body.next = definitions_[found].first;
    body.end = definitions_[found].end;
    body.origin[kX] = position_[kX];
    body.origin[kY] = position_[kY];
    body.definition = found;
    frames_.push_back(body);
  }

  const std::vector<std::u16string>& lines_;
  std::vector<Definition> definitions_;
  std::unordered_map<std::u16string, int> first_definition_;  // by folded name
  int main_end_ = 0;
  std::vector<Frame> frames_;
  Value position_[2];
  bool incremental_ = false;
  bool absolute_centre_ = false;
  long long budget_ = 0;
  long long run_ = 0;
  bool over_budget_ = false;
};

// The line as shown in a fault, characters beyond ASCII as "?".
std::string Shown(std::u16string_view text) {
  std::string out;
  for (char16_t c : text.substr(0, 200)) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::string Show(const Value& v) {
  if (!v.known) return "unknown";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", v.v);
  return buffer;
}

JudgeVerdict Fault(int line, std::string why) { return {false, true, line + 1, std::move(why)}; }

// A line that changed in the main program is one the relocation moves on
// purpose only when a call follows it closely.
bool IsCallTarget(const std::vector<std::u16string>& lines, int i, int main_end) {
  int non_empty = 0;
  for (int k = i + 1; k < main_end && non_empty < kTargetReach; ++k) {
    if (IsEmptyLine(lines[k])) continue;
    ++non_empty;
    if (lines[k].find(kSubCall) != std::u16string::npos) return true;
  }
  return false;
}

// Compares one value after a line; "" where it is accepted.
std::string Compare(const char* what, const Value& a, const Value& b, bool unchanged,
                    bool same_origin, bool incremental) {
  if (a.known && b.known) {
    if (std::fabs(a.v - b.v) <= kTolerance) return "";
    return std::string(what) + " differs: " + Show(a) + " before, " + Show(b) + " after";
  }
  if (unchanged && (same_origin || incremental)) return "";
  return std::string(what) + " cannot be checked: " + Show(a) + " before, " + Show(b) +
         " after" + (unchanged ? ", the line's origin moved" : ", the line changed");
}

}  // namespace

JudgeVerdict JudgeToolPath(const std::vector<std::u16string>& before,
                           const std::vector<std::u16string>& after) {
  if (before.size() != after.size()) {
    return Fault(static_cast<int>(std::min(before.size(), after.size())), "line counts differ");
  }
  // At least what the tool follows: the main program once, 64 lines a
  // program line below it, and some four million more.
  const long long budget = 65LL * static_cast<long long>(before.size()) + 5'000'000;
  Machine original(before, budget), relocated(after, budget);
  const int main_end = original.MainEnd();
  if (relocated.MainEnd() != main_end) {
    return Fault(std::min(main_end, relocated.MainEnd()), "the main program ends elsewhere");
  }
  for (int i = 0; i < main_end; ++i) {
    if (before[i] != after[i] && !IsCallTarget(before, i, main_end)) {
      return Fault(i, "a main-program line changed that is no call target: " + Shown(before[i]) +
                          " -> " + Shown(after[i]));
    }
  }

  Step a, b;
  for (;;) {
    const bool ran_a = original.Next(a), ran_b = relocated.Next(b);
    if (original.OverBudget() || relocated.OverBudget()) {
      return {true, false, 0, "too many lines to run"};
    }
    if (!ran_a && !ran_b) return {};
    if (ran_a != ran_b || a.line != b.line) {
      return Fault(ran_a ? a.line : b.line, "the programs run different lines");
    }
    const int line = a.line;
    const bool unchanged = before[line] == after[line];
    if ((a.call || b.call) && (a.call != b.call || a.name != b.name)) {
      return Fault(line, "the call's name changed: " + Shown(a.name) + " -> " + Shown(b.name));
    }
    if (a.depth == 0 && !unchanged) continue;  // a call target, checked above
    if (a.moves || b.moves) {
      for (int axis : {kX, kY}) {
        const bool same_origin = a.origin[axis].known && b.origin[axis].known &&
                                 std::fabs(a.origin[axis].v - b.origin[axis].v) <= kSameOrigin;
        const bool incremental = a.incremental_word[axis] && b.incremental_word[axis];
        const std::string fault = Compare(axis == kX ? "X" : "Y", a.position[axis],
                                          b.position[axis], unchanged, same_origin, incremental);
        if (!fault.empty()) return Fault(line, fault + ": " + Shown(after[line]));
      }
    }
    const bool centre = (a.absolute_centre && (a.centre_word[kX] || a.centre_word[kY])) ||
                        (b.absolute_centre && (b.centre_word[kX] || b.centre_word[kY]));
    if (centre) {
      if (a.absolute_centre != b.absolute_centre) {
        return Fault(line, "arc centres are absolute in one program only");
      }
      for (int axis : {kX, kY}) {
        if (!a.centre_word[axis] && !b.centre_word[axis]) continue;
        const bool same_origin = a.origin[axis].known && b.origin[axis].known &&
                                 std::fabs(a.origin[axis].v - b.origin[axis].v) <= kSameOrigin;
        const std::string fault =
            Compare(axis == kX ? "arc centre X" : "arc centre Y", a.centre[axis],
                    b.centre[axis], unchanged, same_origin, false);
        if (!fault.empty()) return Fault(line, fault + ": " + Shown(after[line]));
      }
    }
  }
}
