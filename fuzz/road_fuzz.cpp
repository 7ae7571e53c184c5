// The whole processing road in memory: the bytes of an NC program file are
// loaded into the LineList, relocated with every question answered Yes, and
// saved to bytes again.  Beyond "no crash, no sanitizer report", every input
// must keep these promises:
//  - loading fails only with EEncodingError, and only for a UTF-8 mark or for
//    a single text byte behind a UTF-16 mark;
//  - the relocation lets escape only the tool's own error kinds that can
//    arise there (index error, floating-point errors);
//  - it never adds or removes a line;
//  - the question comes exactly once when the file has a SUBBEGIN line, and
//    never otherwise; without a SUBBEGIN line no line changes and 0 comes back;
//  - lines of the main program (before the first SUBBEGIN line) that are no
//    call target, and every SUBEND line that is no call target, stay as read;
//  - the saved bytes load again without error, with the same encoding and the
//    same lines (a lone surrogate in UTF-8 output comes back as U+FFFD);
//  - with the tool-path check and the relocation as the machine reads the
//    program, whatever would be written moves the machine as the original
//    does, by the tests' independent judge (tests/machine_judge.h).
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "fuzz_support.h"
#include "machine_judge.h"
#include "base/errors.h"
#include "text/line_edits.h"
#include "text/line_list.h"
#include "app/relocation_step.h"
#include "pipeline/planned_lines.h"
#include "nc/relocation.h"
#include "check/tool_path_check.h"
#include "os/name_case.h"

using namespace ncreloc;

namespace {

bool StartsWithKeyword(std::u16string_view line, std::u16string_view keyword) {
  // A line shorter than the keyword is compared whole and so never matches.
  return line.size() >= keyword.size() &&
         SameTextIgnoreCase(line.substr(0, keyword.size()), keyword);
}

// The same units: one memcmp rather than a loop over single units, each of
// which the coverage hooks would trace.
bool Same(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

bool IsMark(std::string_view bytes, std::string_view mark) {
  return bytes.size() >= mark.size() && bytes.substr(0, mark.size()) == mark;
}

// Whether `reloaded` is what `line` becomes when written as UTF-8 and read
// back: a lone surrogate comes back as U+FFFD, everything else as it was.
bool SameThroughUtf8(std::u16string_view line, std::u16string_view reloaded) {
  if (reloaded.size() != line.size()) return false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char16_t c = line[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < line.size() && line[i + 1] >= 0xDC00 &&
        line[i + 1] <= 0xDFFF) {
      if (reloaded[i] != c || reloaded[i + 1] != line[i + 1]) return false;
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (reloaded[i] != u'\uFFFD') return false;
    } else if (reloaded[i] != c) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  LineList list;
  try {
    list.LoadFromBytes(bytes);
  } catch (const EEncodingError&) {
    const bool utf8 = IsMark(bytes, "\xEF\xBB\xBF");
    const bool utf16_one_byte =
        (IsMark(bytes, "\xFF\xFE") || IsMark(bytes, "\xFE\xFF")) && size == 3;
    FUZZ_CHECK(utf8 || utf16_one_byte, "EEncodingError for text that always decodes");
    FUZZ_CHECK(list.Count() == 0, "a failed load left lines in the list");
    return 0;
  }

  const int count = list.Count();
  const TextEncoding encoding = list.Encoding();
  // Lines are read through views into reused decoding room, so that the
  // checks below copy no line; the lines as loaded are kept one after
  // another in one string, with room for as many units as the file has bytes.
  std::u16string scratch, again_scratch;
  std::u16string before_text;
  before_text.reserve(size);
  std::vector<std::size_t> before_start;
  before_start.reserve(static_cast<std::size_t>(count) + 1);
  int first_begin = -1;
  for (int i = 0; i < count; ++i) {
    const std::u16string_view line = list.Get(i, scratch);
    before_start.push_back(before_text.size());
    before_text += line;
    if (first_begin < 0 && StartsWithKeyword(line, u"SUBBEGIN")) first_begin = i;
  }
  before_start.push_back(before_text.size());
  const auto before = [&](int i) {
    const std::size_t k = static_cast<std::size_t>(i);
    return std::u16string_view(before_text).substr(before_start[k], before_start[k + 1] - before_start[k]);
  };

  // Call targets of the main program: two lines above each SUBCALL line.
  std::vector<bool> target(static_cast<std::size_t>(count), false);
  const int main_end = first_begin < 0 ? count : first_begin;
  for (int j = 2; j < main_end; ++j) {
    if (before(j).find(u"SUBCALL") != std::u16string_view::npos) target[j - 2] = true;
  }

  // The tool-path check on the planned relocation: it ends, names a line of
  // the program when it refuses, and changes no line.
  {
    const RelocationPlan plan = PlanRelocation(list);
    if (plan.EndsNormally() && !plan.subroutines.empty()) {
      // On the check's own core: the relocated lines, the verdict and the
      // error are the same on one core as on two (the test suite holds the
      // two equal), and a second core costs a thread per input, dear under
      // ASan.  Auto takes one core here anyway: a body long enough for a
      // second one (2^15 lines) needs more bytes than an input has.
      const PlannedCheck planned = CheckPlannedRelocation(list, plan, CheckCores::One);
      const ToolPathResult& check = planned.result;
      if (planned.error) {
        FUZZ_CHECK(TryRelocation(list, plan).error != nullptr,
                   "the check raised an error that the relocation does not");
      } else {
        FUZZ_CHECK(check.verdict == ToolPathVerdict::Same ? check.line == -1
                                                          : check.line >= 0 && check.line < count,
                   "the tool-path check named no line of the program");
      }
      for (int i = 0; i < count; ++i) {
        FUZZ_CHECK(Same(list.Get(i, scratch), before(i)), "the tool-path check changed a line");
      }
    }
  }

  FuzzDialogs dialogs;
  int result = 0;
  bool relocated = true;
  try {
    result = RelocateAndReport(list, dialogs, false);
  } catch (const EStringListError&) {
    relocated = false;
  } catch (const EMathError&) {
    relocated = false;
  }

  FUZZ_CHECK(list.Count() == count, "the relocation changed the number of lines");
  FUZZ_CHECK(list.Encoding() == encoding, "the relocation changed the encoding");
  FUZZ_CHECK(dialogs.question_count == (first_begin >= 0 ? 1 : 0),
             "the question was not asked exactly once per file with a definition");
  FUZZ_CHECK(dialogs.error_count == 0, "the relocation showed an error box itself");
  if (first_begin < 0) {
    FUZZ_CHECK(relocated && result == 0, "a file without SUBBEGIN gave a result");
  }
  if (!relocated) return 0;  // the driver saves nothing after an error
  FUZZ_CHECK(result >= 0, "negative result");

  for (int i = 0; i < count; ++i) {
    if (target[i]) continue;
    const bool must_stay = i < main_end || StartsWithKeyword(before(i), u"SUBEND");
    if (must_stay && !Same(list.Get(i, scratch), before(i))) {
      DumpText("before", before(i));
      DumpText("after", list.Text(i));
      FUZZ_CHECK(false, "a line that is no call target changed");
    }
  }

  // The road as a run takes it, with the check and the relocation as the
  // machine reads the program: whatever it would write moves the machine as
  // the original does, in the judgement of the tests' own plain reading of
  // the machine model.
  {
    LineList checked;
    checked.LoadFromBytes(bytes);
    const std::string list_as_loaded = checked.SaveToBytes();
    FuzzDialogs checked_dialogs;
    RelocationOptions options;
    RelocationReport report;
    try {
      report = RelocateAndTell(checked, checked_dialogs, options);
    } catch (const Exception&) {
      report = RelocationReport();  // the driver saves nothing after an error
    }
    FUZZ_CHECK(checked.SaveToBytes() == list_as_loaded,
               "the checked relocation changed the loaded lines before the save");
    if (report.Writes()) {
      FUZZ_CHECK(report.edits != nullptr, "a relocation to be written has no lines to write");
      // The save as the run makes it: the relocated lines worked out as it
      // writes them; the same bytes as the lines put into the list first.
      const std::string streamed = checked.SaveToBytes(report.edits.get());
      LineList applied = checked;
      ApplyEdits(applied, *report.edits);
      FUZZ_CHECK(applied.SaveToBytes() == streamed, "the streamed save writes other bytes than the moves");
      LineList written;
      written.LoadFromBytes(streamed);
      FUZZ_CHECK(written.Count() == count, "the written program has another number of lines");
      std::vector<std::u16string> original, relocated;
      original.reserve(static_cast<std::size_t>(count));
      relocated.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        original.emplace_back(before(i));
        relocated.emplace_back(applied.Get(i, scratch));
      }
      const JudgeVerdict verdict = JudgeToolPath(original, relocated);
      if (verdict.judged && !verdict.same) {
        std::fprintf(stderr, "judge: line %d: %s\n", verdict.line, verdict.why.c_str());
        FUZZ_CHECK(false, "a program the tool would write moves the machine elsewhere");
      }
    }
  }

  const std::string out = list.SaveToBytes();
  LineList again;
  try {
    again.LoadFromBytes(out);
  } catch (const Exception&) {
    FUZZ_CHECK(false, "the saved bytes do not load again");
  }
  FUZZ_CHECK(again.Count() == count, "reloading the output gives another number of lines");
  FUZZ_CHECK(again.Encoding() == encoding, "reloading the output gives another encoding");
  for (int i = 0; i < count; ++i) {
    const std::u16string_view saved = list.Get(i, scratch);
    const std::u16string_view reloaded = again.Get(i, again_scratch);
    const bool same = encoding == TextEncoding::Utf8 ? SameThroughUtf8(saved, reloaded)
                                                     : Same(reloaded, saved);
    if (!same) {
      DumpText("in memory", saved);
      DumpText("reloaded", again.Text(i));
      FUZZ_CHECK(false, "a line does not survive save and reload");
    }
  }
  return 0;
}
