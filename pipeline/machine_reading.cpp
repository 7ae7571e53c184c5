// The relocation as the machine reads the program (see machine_reading.h).
//
// Reading a line: as the tool-path check reads it.  Text from "(" to ")" and
// from ";" to the end of the line is comment; a word is a letter in either
// case, optional blanks or tabs, then a number (sign, blanks, digits, one
// point); the name after SUBCALL holds no words.  Two words of one letter on
// a line, or a letter without a number of known value, leave that letter
// alone.
//
// Modes: G0/G1/G2/G3 (G80 ends the motion mode; a canned cycle, and G33,
// G38.x, G5.x, leave no rapid mode), G90/G91 and G90.1/G91.1, where a line
// holding two of a group takes the later one.  The machine starts in G90 and
// G91.1 with no motion mode.  The main program is run from its first line;
// a call runs the body's lines for their modes, from where the caller
// stands, up to 16 levels deep.  A body is relocated with the modes of its
// first call from the main program (or of its first run at all).
//
// A body's start point is its first line run in G0 under G90, with one
// absolute X and one absolute Y of known value, holding no G10, G28, G30,
// G51, G52, G53, G68, G92 and no canned cycle.  Every absolute X and Y word
// of the body (before the start point too) and, under G90.1, every I and J
// word is moved by it; words under G91, on a line holding G91 or on a G53
// line stay.  A call's target is the line two non-empty lines above it,
// which must be such a rapid move too.  Numbers are shifted in exact decimal
// arithmetic; only the characters of the number change.
#include "pipeline/machine_reading.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/integer_text.h"
#include "base/texts.h"
#include "nc/address_word.h"
#include "nc/nc_line.h"
#include "nc/number_run.h"
#include "nc/sub_table.h"
#include "nc/xy_shift.h"
#include "pipeline/machine_line.h"
#include "text/line_list.h"

namespace ncreloc {
namespace {

using namespace machine;

constexpr int kMaxCallLevels = 16;
using Reasons = std::uint16_t;
constexpr Reasons Bit(MachineReason r) { return static_cast<Reasons>(1u << static_cast<unsigned>(r)); }


// Tags of the line that decides a start point or a target.
Reasons ReadingTags(const MachineLine& l) {
  Reasons r = 0;
  if (l.motion < 0) r |= Bit(MachineReason::ModalStart);
  if (l.motion_lower || l.words[kX].lower || l.words[kY].lower) r |= Bit(MachineReason::LowerCase);
  if (l.words[kX].blanks || l.words[kY].blanks) r |= Bit(MachineReason::Blanks);
  if (l.comment_xy) r |= Bit(MachineReason::Comments);
  return r;
}

// ---------------------------------------------------------------- relocating

class Relocator {
 public:
  explicit Relocator(const LineList& lines) : lines_(lines), count_(lines.Count()) {}

  MachineReading Run() {
    FindDefinitions();
    if (bodies_.empty()) return {};
    RunMainProgram();
    for (Body& b : bodies_) {
      if (!FindStart(b)) return {};
    }
    if (!MoveTargets()) return {};
    for (std::size_t d = 0; d < bodies_.size(); ++d) {
      if (!ShiftBody(d)) return {};
    }
    if (!ExplainTargets()) return {};
    return Result();
  }

 private:
  struct Body {
    std::u16string_view name;
    int first, last;
    bool entry_from_main = false, entry_known = false;
    Modes entry;
    int start = -1;
    Decimal sx, sy;
    int text_start = -1;  // the text rules' start point, -1: none
    double text_x = 0.0, text_y = 0.0;
    Reasons skipped = 0;  // why the text rules' start point is not the machine's
    Reasons tags = 0;     // why the whole body differs from the text rules' result
  };
  struct Call {
    int line;
    int definition;
  };

  std::u16string_view Line(int i) { return lines_.Get(i, scratch_); }

  void FindDefinitions() {
    main_end_ = count_;
    bool in_body = false;
    std::size_t body_units = 0;
    std::vector<std::pair<int, std::size_t>> calls;  // line, where SUBCALL starts
    for (int i = 0; i < count_; ++i) {
      const std::u16string_view line = Line(i);
      if (in_body) {
        if (IsSubEndLine(line)) {
          bodies_.back().last = i;
          in_body = false;
        } else {
          body_units += line.size();
        }
        continue;
      }
      if (IsSubBeginLine(line)) {
        if (main_end_ == count_) main_end_ = i;
        names_text_.emplace_back(SubroutineName(line.substr(kSubBegin.size())));
        bodies_.push_back({});
        bodies_.back().first = i + 1;
        bodies_.back().last = count_;
        in_body = true;
      } else if (main_end_ == count_) {
        const std::size_t at = line.find(kSubCall);
        if (at != std::u16string_view::npos) {
          calls.emplace_back(i, at);
        }
      }
    }
    std::size_t units = 0;
    for (std::size_t d = 0; d < bodies_.size(); ++d) units += names_text_[d].size();
    names_.Reserve(bodies_.size(), units);
    for (std::size_t d = 0; d < bodies_.size(); ++d) {
      bodies_[d].name = names_text_[d];
      names_.Add(names_text_[d], static_cast<int>(d));
    }
    for (const auto& [i, at] : calls) {
      const std::u16string_view line = Line(i);
      calls_.push_back({i, names_.Find(SubroutineName(line.substr(at + kSubCall.size())))});
    }
    // Room for the body lines as they change, once: a buffer grown step by
    // step would be copied over and over on a large program.
    changed_text_.reserve(body_units + body_units / 8);
    memo_.assign(bodies_.size() * kModeCodes, -1);
    active_.assign(bodies_.size(), false);
  }

  int Callee(std::u16string_view line, std::size_t call) {
    return names_.Find(SubroutineName(line.substr(call + kSubCall.size())));
  }

  // The modes after running body `d` from `m`.
  Modes Exit(int d, Modes m, int level) {
    if (d < 0 || level > kMaxCallLevels || active_[static_cast<std::size_t>(d)]) return m;
    Body& b = bodies_[static_cast<std::size_t>(d)];
    if (!b.entry_known) {
      b.entry_known = true;
      b.entry = m;
    }
    std::int8_t& memo = memo_[static_cast<std::size_t>(d) * kModeCodes + static_cast<std::size_t>(m.Code())];
    if (memo >= 0) return Modes::FromCode(memo);
    active_[static_cast<std::size_t>(d)] = true;
    Modes t = m;
    std::u16string own;
    for (int k = b.first; k < b.last; ++k) {
      const std::u16string_view line = Line(k);
      if (IsSubBeginLine(line) || IsSubEndLine(line)) continue;
      MachineLine l;
      ReadModes(line, l);
      t = Apply(t, l);
      if (l.call != std::u16string_view::npos) {
        own.assign(line);
        t = Exit(Callee(own, l.call), t, level + 1);
      }
    }
    active_[static_cast<std::size_t>(d)] = false;
    memo = static_cast<std::int8_t>(t.Code());
    return t;
  }

  void RunMainProgram() {
    main_modes_.resize(static_cast<std::size_t>(main_end_));
    Modes m;
    std::size_t next_call = 0;
    for (int i = 0; i < main_end_; ++i) {
      const std::u16string_view line = Line(i);
      ReadLine(line, line_);
      m = Apply(m, line_);
      main_modes_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(m.Code());
      if (line_.call == std::u16string_view::npos) continue;
      int d = -1;
      if (next_call < calls_.size() && calls_[next_call].line == i) d = calls_[next_call++].definition;
      else d = Callee(std::u16string(line), line_.call);
      if (d >= 0) {
        Body& b = bodies_[static_cast<std::size_t>(d)];
        if (!b.entry_from_main) {
          b.entry_from_main = b.entry_known = true;
          b.entry = m;
        }
        m = Exit(d, m, 1);
      }
    }
  }

  // The text rules' start point: the first line of the body whose first G
  // rounds to 0 and which holds an X and a Y, upper case.
  void FindTextStart(Body& b) {
    for (int k = b.first; k < b.last; ++k) {
      const std::u16string_view line = Line(k);
      if (IsSubBeginLine(line)) return;
      if (IsStartingPointMove(line)) {
        b.text_start = k;
        b.text_x = ReadAddressValue(u'X', line);
        b.text_y = ReadAddressValue(u'Y', line);
        return;
      }
    }
  }

  bool FindStart(Body& b) {
    FindTextStart(b);
    Modes t = b.entry;
    std::u16string own;
    for (int k = b.first; k < b.last; ++k) {
      const std::u16string_view line = Line(k);
      if (IsSubBeginLine(line) || IsSubEndLine(line)) continue;
      ReadLine(line, line_);
      t = Apply(t, line_);
      if (IsRapidXY(line_, t)) {
        b.start = k;
        b.sx = line_.words[kX].value;
        b.sy = line_.words[kY].value;
        // Where the text rules take another start point, or read other
        // numbers on it, the whole body moves otherwise.
        const bool same = b.text_start == k && b.text_x == ToDouble(b.sx) && b.text_y == ToDouble(b.sy);
        if (!same) {
          b.tags = ReadingTags(line_) | (b.text_start >= 0 && b.text_start < k ? b.skipped : 0);
          if (b.text_start == k) b.tags &= static_cast<Reasons>(~Bit(MachineReason::ModalStart));
        }
        // Where the text rules find no start point at all, this line is
        // where the two part, even if no number on it changes.
        if (b.text_start < 0 && !Explain(k, b.tags)) return false;
        return true;
      }
      if (k == b.text_start) {
        // Why the machine passes over the text rules' start point.
        if (line_.machine) b.skipped |= Bit(MachineReason::MachineCoordinates);
        else if (t.relative || line_.holds_g91) b.skipped |= Bit(MachineReason::Incremental);
        else if (!line_.words[kX].known || !line_.words[kY].known) {
          b.skipped |= Bit(MachineReason::Parameters);
        }
      }
      if (line_.call != std::u16string_view::npos) {
        own.assign(line);
        t = Exit(Callee(own, line_.call), t, 2);
      }
    }
    return false;
  }

  // The new text of the line's words `letters` moved by `dx`, `dy`; tags
  // tell what the text rules would not have done alike.
  bool Shift(std::u16string_view line, const MachineLine& l, bool centres, const Decimal& dx,
             const Decimal& dy, std::u16string& out, Reasons& tags) {
    struct Edit {
      std::size_t begin, end;
      NumberText text;
    };
    std::array<Edit, 4> edits;
    std::size_t n = 0;
    for (int letter = kX; letter <= kJ; ++letter) {
      const Word& w = l.words[letter];
      if (w.count == 0) continue;
      const bool centre = letter == kI || letter == kJ;
      if (centre && !centres) continue;
      if (w.count > 1) continue;
      if (!w.known) {
        tags |= Bit(MachineReason::Parameters);
        continue;
      }
      if (!w.exact) return false;
      Decimal moved;
      if (!Add(w.value, (letter == kX || letter == kI) ? dx : dy, moved)) return false;
      edits[n] = {w.begin, w.end, Format(moved)};
      const int decimals = edits[n++].text.decimals;
      if (w.lower) tags |= Bit(MachineReason::LowerCase);
      if (w.blanks) tags |= Bit(MachineReason::Blanks);
      if (decimals > 3) tags |= Bit(MachineReason::Decimals);
      if (centre) tags |= Bit(MachineReason::ArcCentres);
    }
    // At most four words, in the order they stand on the line.
    std::array<std::size_t, 4> order{0, 1, 2, 3};
    for (std::size_t e = 1; e < n; ++e) {
      for (std::size_t f = e; f > 0 && edits[order[f]].begin < edits[order[f - 1]].begin; --f) {
        std::swap(order[f], order[f - 1]);
      }
    }
    out.clear();
    std::size_t at = 0;
    for (std::size_t e = 0; e < n; ++e) {
      const Edit& edit = edits[order[e]];
      out.append(line.substr(at, edit.begin - at));
      out += edit.text.View();
      at = edit.end;
    }
    out.append(line.substr(at));
    return true;
  }

  bool MoveTargets() {
    for (const Call& c : calls_) {
      if (c.definition < 0) return false;
      const Body& b = bodies_[static_cast<std::size_t>(c.definition)];
      // Two non-empty lines above the call.
      int t = c.line, found = 0;
      while (found < 2 && --t >= 0) {
        if (!IsEmptyLine(Line(t))) ++found;
      }
      if (found < 2) return false;
      auto it = targets_.find(t);
      if (it == targets_.end()) it = targets_.emplace(t, Target{std::u16string(Line(t)), 0}).first;
      ReadLine(it->second.text, line_);
      if (!IsRapidXY(line_, Modes::FromCode(main_modes_[static_cast<std::size_t>(t)]))) return false;
      if (line_.motion < 0) return false;  // a modal rapid target: no reason names it
      Reasons tags = ReadingTags(line_) | b.tags;
      std::u16string moved;
      if (!Shift(it->second.text, line_, false, b.sx, b.sy, moved, tags)) return false;
      it->second.text = std::move(moved);
      if (t != c.line - 2) {
        tags |= Bit(MachineReason::EmptyLines);
        if (c.line >= 2) text_tags_[c.line - 2] |= Bit(MachineReason::EmptyLines) | b.tags;
      }
      it->second.tags |= tags;
    }
    return true;
  }

  bool ShiftBody(std::size_t d) {
    Body& b = bodies_[d];
    const Decimal dx = Negated(b.sx), dy = Negated(b.sy);
    MessageList ignored;
    XYShifter text_rules(ignored);
    const ShiftOffset tx(-b.text_x), ty(-b.text_y);
    Modes t = b.entry;
    std::u16string moved;
    for (int k = b.first; k < b.last; ++k) {
      // Valid until the next line is read (by Exit at the end of the turn).
      const std::u16string_view own = Line(k);
      if (IsSubBeginLine(own)) {
        // Never changed here; where the text rules move it, no reason names that.
        std::u16string_view shifted;
        if (b.text_start >= 0 && k >= b.text_start && text_rules.Shift(own, tx, ty, shifted) &&
            shifted != own) {
          return false;
        }
        continue;
      }
      ReadLine(own, line_);
      t = Apply(t, line_);
      Reasons tags = b.tags;
      if (line_.comment_xy) tags |= Bit(MachineReason::Comments);
      std::u16string_view mine = own;
      if (line_.machine) {
        if (line_.HoldsXY()) tags |= Bit(MachineReason::MachineCoordinates);
      } else if (t.relative || line_.holds_g91) {
        if (line_.HoldsXY()) tags |= Bit(MachineReason::Incremental);
      } else if (line_.HoldsXY() || (t.centre_absolute && (line_.words[kI].count > 0 ||
                                                           line_.words[kJ].count > 0))) {
        if (!Shift(own, line_, t.centre_absolute, dx, dy, moved, tags)) return false;
        if (k < b.start && moved != own) tags |= Bit(MachineReason::BeforeStart);
        mine = moved;
      }
      // What the text rules make of the line.
      std::u16string_view theirs = own;
      if (b.text_start >= 0 && k >= b.text_start) {
        std::u16string_view shifted;
        if (text_rules.Shift(own, tx, ty, shifted)) theirs = shifted;
      }
      if (mine != theirs && !Explain(k, tags)) return false;
      if (mine != own) {
        changed_lines_.push_back(k);
        changed_at_.push_back(changed_text_.size());
        changed_text_ += mine;
      }
      if (line_.call != std::u16string_view::npos) {
        t = Exit(Callee(own, line_.call), t, 2);
      }
    }
    return true;
  }

  // A line where the two results differ: some reason must name it.
  bool Explain(int line, Reasons tags) {
    if (tags == 0) return false;
    for (int r = 0; r < static_cast<int>(MachineReason::Count); ++r) {
      if ((tags & (1u << r)) != 0 && (first_[static_cast<std::size_t>(r)] < 0 ||
                                      line < first_[static_cast<std::size_t>(r)])) {
        first_[static_cast<std::size_t>(r)] = line;
      }
    }
    return true;
  }

  // The call targets against the text rules' targets, two lines above each
  // call, moved where their first G rounds to 0.
  bool ExplainTargets() {
    MessageList ignored;
    XYShifter text_rules(ignored);
    std::map<int, std::u16string> theirs;
    for (const Call& c : calls_) {
      if (c.line < 2 || c.definition < 0) continue;
      const Body& b = bodies_[static_cast<std::size_t>(c.definition)];
      if (b.text_start < 0) continue;
      auto it = theirs.find(c.line - 2);
      if (it == theirs.end()) it = theirs.emplace(c.line - 2, std::u16string(Line(c.line - 2))).first;
      if (!IsRapidMove(it->second)) continue;
      std::u16string_view shifted;
      if (text_rules.Shift(it->second, ShiftOffset(b.text_x), ShiftOffset(b.text_y), shifted)) {
        it->second = std::u16string(shifted);
      }
    }
    std::map<int, Reasons> lines;
    for (const auto& [line, target] : targets_) lines[line] |= target.tags;
    for (const auto& [line, text] : theirs) lines[line] |= 0;
    for (const auto& [line, tags] : text_tags_) lines[line] |= tags;
    for (const auto& [line, tags] : lines) {
      const auto mine = targets_.find(line);
      const auto other = theirs.find(line);
      const std::u16string original(Line(line));
      const std::u16string& a = mine != targets_.end() ? mine->second.text : original;
      const std::u16string& b = other != theirs.end() ? other->second : original;
      if (a != b && !Explain(line, tags)) return false;
    }
    return true;
  }

  MachineReading Result() {
    MachineReading r;
    r.relocated = true;
    r.definitions = static_cast<int>(bodies_.size());
    r.main_end = main_end_;
    for (const Body& b : bodies_) r.bodies.push_back({std::u16string(b.name), b.first, b.last});
    for (const auto& [line, target] : targets_) {
      r.targets.push_back(line);
      if (target.text != Line(line)) r.moved_targets.push_back({line, target.text});
    }
    r.changed_lines = std::move(changed_lines_);
    r.changed_at = std::move(changed_at_);
    r.changed_at.push_back(changed_text_.size());
    r.changed_text = std::move(changed_text_);
    r.message = kMachineReadingText;
    bool any = false;
    for (int reason = 0; reason < static_cast<int>(MachineReason::Count); ++reason) {
      const int line = first_[static_cast<std::size_t>(reason)];
      if (line < 0) continue;
      if (any) r.message += kMachineReadingReasonSeparator;
      any = true;
      r.message += kMachineReadingReasons[reason];
      r.message += kMachineReadingLineText;
      r.message += IntegerText(static_cast<long long>(line) + 1);
      r.message += kMachineReadingLineEnd;
    }
    // The same result as the text rules': nothing gained.
    if (!any) return {};
    return r;
  }

  struct Target {
    std::u16string text;
    Reasons tags;
  };

  const LineList& lines_;
  const int count_;
  std::u16string scratch_;
  MachineLine line_;
  int main_end_ = 0;
  std::vector<Body> bodies_;
  std::vector<std::u16string> names_text_;
  NameIndex names_;
  std::vector<Call> calls_;
  std::vector<std::int8_t> memo_;  // per body and entry modes: the exit modes
  std::vector<bool> active_;
  std::vector<std::uint8_t> main_modes_;  // per main-program line, the modes after it
  std::map<int, Target> targets_;
  std::map<int, Reasons> text_tags_;  // the text rules' targets the machine does not use
  std::vector<int> changed_lines_;
  std::vector<std::size_t> changed_at_;
  std::u16string changed_text_;
  std::array<int, static_cast<std::size_t>(MachineReason::Count)> first_ = [] {
    std::array<int, static_cast<std::size_t>(MachineReason::Count)> a{};
    a.fill(-1);
    return a;
  }();
};

class LoadedLines final : public ProgramLines {
 public:
  explicit LoadedLines(const LineList& lines) : lines_(lines) {}
  int Count() const override { return lines_.Count(); }
  std::u16string_view Line(int i) override { return lines_.Get(i, scratch_); }

 private:
  const LineList& lines_;
  std::u16string scratch_;
};

class ReadingLines final : public ProgramLines {
 public:
  ReadingLines(const LineList& lines, const MachineReading& reading)
      : lines_(lines), edits_(reading) {}
  int Count() const override { return lines_.Count(); }
  std::u16string_view Line(int i) override {
    const std::u16string_view loaded = lines_.Get(i, scratch_);
    std::u16string_view text;
    return edits_.Replacement(i, loaded, text) ? text : loaded;
  }

 private:
  const LineList& lines_;
  ReadingEdits edits_;
  std::u16string scratch_;
};

}  // namespace

ToolPathLineWords ReadMachineLine(std::u16string_view line) {
  MachineLine l;
  ReadLine(line, l);
  ToolPathLineWords out;
  for (int k = 0; k < 4; ++k) {
    const Word& w = l.words[k];
    out.state[k] = w.count == 0 ? 0 : w.count == 1 && w.known ? 1 : 2;
    out.value[k] = out.state[k] != 1 ? 0.0 : w.exact ? ToDouble(w.value) : LongValue(line, w);
    if (!std::isfinite(out.value[k])) out.state[k] = 2;
  }
  out.distance = l.distance < 0 ? 0 : l.distance == 0 ? 1 : 2;
  out.machine = l.machine;
  out.lost = l.lost;
  out.call = l.call;
  return out;
}

MachineReading RelocateAsMachineReads(const LineList& lines) {
  try {
    return Relocator(lines).Run();
  } catch (const Exception&) {
    // A number beyond range in the text rules' reading of a line: no
    // comparison, no relocation.
    return {};
  }
}

ToolPathResult CheckMachineReading(const LineList& lines, const MachineReading& reading) {
  ProgramLayout layout;
  for (const auto& b : reading.bodies) layout.definitions.push_back({b.name, b.first, b.last});
  layout.targets = reading.targets;
  layout.main_end = reading.main_end;
  LoadedLines before(lines);
  ReadingLines after(lines, reading);
  return CheckToolPath(before, after, layout);
}

int ReadingEdits::NextEdited(int from) {
  const auto& targets = reading_.moved_targets;
  const auto t = std::lower_bound(targets.begin(), targets.end(), from,
                                  [](const MachineReading::Target& t, int line) { return t.line < line; });
  const auto& changed = reading_.changed_lines;
  const auto c = std::lower_bound(changed.begin(), changed.end(), from);
  int next = std::numeric_limits<int>::max();
  if (t != targets.end()) next = t->line;
  if (c != changed.end() && *c < next) next = *c;
  return next;
}

bool ReadingEdits::Replacement(int i, std::u16string_view, std::u16string_view& text) {
  if (i < reading_.main_end) {
    const auto& targets = reading_.moved_targets;
    const auto t = std::lower_bound(targets.begin(), targets.end(), i,
                                    [](const MachineReading::Target& t, int line) { return t.line < line; });
    if (t != targets.end() && t->line == i) {
      text = t->text;
      return true;
    }
  }
  // Lines are asked for mostly in order: the check, the save.
  const auto& changed = reading_.changed_lines;
  std::size_t k = next_;
  if (k >= changed.size() || changed[k] < i || (k > 0 && changed[k - 1] >= i)) {
    k = static_cast<std::size_t>(std::lower_bound(changed.begin(), changed.end(), i) - changed.begin());
  }
  next_ = k;
  if (k < changed.size() && changed[k] == i) {
    next_ = k + 1;
    text = reading_.ChangedText(k);
    return true;
  }
  return false;
}

void ApplyMachineReading(LineList& lines, const MachineReading& reading) {
  ReadingEdits edits(reading);
  ApplyEdits(lines, edits);
}

}  // namespace ncreloc
