// The table of the subroutines found in one NC program: name and starting
// point of each definition, in the order of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ncreloc {

// A subroutine definition: its name and its starting point.
struct Subroutine {
  std::u16string name;
  double offset_x = 0.0;
  double offset_y = 0.0;
};

// Names looked up ignoring case, each under the position first given for it.
//
// A mold program may hold a million definitions and as many calls, each call
// looked up at a place the previous one gives no hint of.  So the folded
// names lie back to back in one buffer, each behind its length and position,
// and the table is one flat array of 8-byte slots: a lookup touches a slot
// and the name it points to, instead of a chain of separately allocated
// nodes and strings.
class NameIndex {
 public:
  // Records `position` (0 or more) under the name unless the name already
  // has one; true where it had none.
  bool Add(std::u16string_view name, int position);
  // A name folded and hashed ahead of its Add, its slot already on its way
  // into the cache: a million names placed in a large table one after the
  // other would otherwise wait for memory at every one.
  struct Key {
    std::u16string folded;
    std::uint64_t hash = 0;
  };
  void Prepare(std::u16string_view name, Key& key) const;
  bool Add(const Key& key, int position);
  // The position recorded under the name, or -1.
  int Find(std::u16string_view name);
  // Room for `count` names without growing, `units` long together (folded
  // names of another length only make the room grow).
  void Reserve(std::size_t count, std::size_t units = 0);

 private:
  struct Slot {
    std::uint32_t tag;     // the high half of the name's hash
    std::uint32_t record;  // where the name's record starts in `records_`, + 1; 0: free
  };
  // The slot holding the folded name, or the free slot where it belongs.
  Slot& SlotFor(std::u16string_view folded, std::uint64_t hash);
  void Rebuild(std::size_t slot_count);
  // Grows the table where one more name would fill it over half.
  void MakeRoom();
  // Records the folded name where it has no slot yet; room must be made.
  bool Place(std::u16string_view folded, std::uint64_t hash, int position);

  std::vector<Slot> slots_;  // a power of two in size, at most half used
  std::size_t used_ = 0;
  // Per name: its length in units, its position, then its folded units two
  // to a word.
  std::vector<std::uint32_t> records_;
  std::u16string key_;  // reused for every lookup
};

class SubTable {
 public:
  // Appends the next definition.  Definitions may share a name; a call
  // always takes the first of them.  Adding after a lookup is allowed, only
  // slower.
  void Add(std::u16string_view name, double off_x, double off_y);
  // Room for `count` definitions in all.
  void Reserve(std::size_t count) { entries_.reserve(count); }

  // The first entry whose name matches ignoring case; nullptr when none does.
  // An empty name finds the first definition that has an empty name.
  const Subroutine* Find(std::u16string_view name);

  int Count() const { return static_cast<int>(entries_.size()); }
  // Entries are numbered from 1, in the order the definitions were found.
  const Subroutine& Entry(int number) const { return entries_[static_cast<std::size_t>(number - 1)]; }
  // The entries, in order, handed over without a copy of every name; the
  // table is empty afterwards.
  std::vector<Subroutine> TakeEntries();

 private:
  std::vector<Subroutine> entries_;
  // The first entry of each name.  The definitions are all added before the
  // first call is looked up, so the index is built then, in one go, at its
  // full size: growing it with every definition would place a million names
  // some twenty times over.
  NameIndex first_by_name_;
  std::size_t indexed_ = 0;  // entries in the index
  // Per indexed entry, whether it is the first of its name.
  std::vector<bool> first_of_name_;
  // Calls mostly come in the order of the definitions, as a CAM system
  // writes both: the entry after the one found last is tried first, which
  // spares the lookup its two misses of the cache in a large table.
  std::size_t next_ = 0;
  std::u16string folded_, folded_entry_;
};

}  // namespace ncreloc
