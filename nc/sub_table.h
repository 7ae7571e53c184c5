// The table of the subroutines found in one NC program: name and starting
// point of each definition, in the order of the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nc/relocation.h"

namespace ncreloc {

class SubTable {
 public:
  // Appends the next definition.  Definitions may share a name; a call
  // always takes the first of them.
  void Add(std::u16string_view name, double off_x, double off_y);

  // The first entry whose name matches ignoring case; nullptr when none does.
  // An empty name finds the first definition that has an empty name.
  const Subroutine* Find(std::u16string_view name);

  int Count() const { return static_cast<int>(entries_.size()); }
  // Entries are numbered from 1, in the order the definitions were found.
  const Subroutine& Entry(int number) const { return entries_[static_cast<std::size_t>(number - 1)]; }

 private:
  std::vector<Subroutine> entries_;
  // Case-folded name -> position of the first entry with that name, so that
  // a program with thousands of definitions and calls is looked up in
  // constant time per call.
  std::unordered_map<std::u16string, std::size_t> first_by_key_;
  std::u16string key_;  // reused for every lookup
};

}  // namespace ncreloc
