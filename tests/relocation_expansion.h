// Expanding subroutine calls into machine positions, for the tests that
// check that the relocation keeps every position the machine visits.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_list.h"
#include "nc/nc_line.h"
#include "os/name_case.h"

// One coordinate of one body move, as the machine reaches it through a call:
// the body's value plus the value of the same letter in the call's rapid move.
struct ExpandedCoordinate {
  int call;          // index of the call line
  int line;          // index of the body line
  char16_t letter;   // u'X' or u'Y'
  double value;
};

// The value of a real address word: the letter's first occurrence stands at
// the start of the line or after a non-letter, and the number after it is
// complete (sign, digits, optional point and digits).  Nothing otherwise.
inline std::optional<double> AddressWord(char16_t letter, std::u16string_view line) {
  const std::size_t at = line.find(letter);
  if (at == std::u16string_view::npos) return std::nullopt;
  if (at > 0) {
    const char16_t before = line[at - 1];
    if ((before >= u'A' && before <= u'Z') || (before >= u'a' && before <= u'z')) return std::nullopt;
  }
  std::string run;
  std::size_t k = at + 1;
  while (k < line.size() && (line[k] == u'+' || line[k] == u'-' || line[k] == u'.' ||
                             (line[k] >= u'0' && line[k] <= u'9'))) {
    run += static_cast<char>(line[k++]);
  }
  std::string_view digits = run;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits == "." || digits.find_first_of("+-") != std::string_view::npos ||
      digits.find('.') != digits.rfind('.')) {
    return std::nullopt;
  }
  std::string number(digits);
  if (number.front() == '.') number.insert(number.begin(), '0');
  if (number.back() == '.') number.pop_back();
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return negative ? -value : value;
}

// Every call of the main program expanded, in the order of the calls; within
// a call, the body's moves from its starting point on, in file order.
inline std::vector<ExpandedCoordinate> ExpandCalls(const ncreloc::LineList& list) {
  struct Body {
    std::u16string name;
    int start = -1;  // starting-point move
    int end = 0;     // one past the last body line
  };
  std::vector<Body> bodies;
  int main_end = list.Count();
  for (int i = 0; i < list.Count(); ++i) {
    if (!ncreloc::IsSubBeginLine(list.Text(i))) continue;
    if (bodies.empty()) main_end = i;
    Body body;
    body.name = ncreloc::SubroutineName(list.Text(i).substr(ncreloc::kSubBegin.size()));
    int k = i + 1;
    for (; k < list.Count() && !ncreloc::IsSubEndLine(list.Text(k)); ++k) {
      if (body.start < 0 && ncreloc::IsStartingPointMove(list.Text(k))) body.start = k;
    }
    body.end = k;
    bodies.push_back(body);
    i = k;
  }

  std::vector<ExpandedCoordinate> out;
  for (int i = 2; i < main_end; ++i) {
    const std::u16string line = list.Text(i);
    const std::size_t at = line.find(ncreloc::kSubCall);
    if (at == std::u16string_view::npos) continue;
    const std::u16string_view name = ncreloc::SubroutineName(std::u16string_view(line).substr(at + ncreloc::kSubCall.size()));
    const Body* called = nullptr;
    for (const auto& b : bodies) {
      if (ncreloc::SameTextIgnoreCase(b.name, name)) {
        called = &b;
        break;
      }
    }
    if (called == nullptr || called->start < 0) continue;
    const std::u16string target = list.Text(i - 2);
    for (int k = called->start; k < called->end; ++k) {
      for (char16_t letter : {u'X', u'Y'}) {
        const auto origin = AddressWord(letter, target);
        const auto value = AddressWord(letter, list.Text(k));
        if (origin && value) out.push_back({i, k, letter, *origin + *value});
      }
    }
  }
  return out;
}
