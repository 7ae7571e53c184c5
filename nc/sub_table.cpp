#include "nc/sub_table.h"

#include "os/text_compare.h"

namespace ncreloc {

void SubTable::Add(std::u16string_view name, double off_x, double off_y) {
  entries_.push_back(Subroutine{std::u16string(name), off_x, off_y});
  FoldCase(name, key_);
  first_by_key_.try_emplace(key_, entries_.size() - 1);  // keeps an earlier one
}

const Subroutine* SubTable::Find(std::u16string_view name) {
  FoldCase(name, key_);
  auto it = first_by_key_.find(key_);
  return it == first_by_key_.end() ? nullptr : &entries_[it->second];
}

}  // namespace ncreloc
