/*
 * Keeps one program's subroutine definitions in file order and finds the first definition of a
 * name regardless of case. NameIndex stores each folded name once in a packed buffer of 32-bit
 * words, holding its length, its position, then its units two to a word. Beside that buffer it
 * keeps a linearly probed table of tag and record slots. SubTable builds this index in one go on
 * the first Find after definitions are added, then tries the entry after the previous hit before
 * hashing. TakeEntries hands the definitions out and resets the index and that cursor.
 */
#include "nc/sub_table.h"

#include <cstring>
#include <functional>

#include "base/errors.h"
#include "base/texts.h"
#include "os/name_case.h"

namespace ncreloc {
namespace {

std::uint64_t HashOf(std::u16string_view folded) {
  return std::hash<std::u16string_view>{}(folded);
}

// Two units fit in one 32-bit word, rounded up: 3 units take 2 words, 4 take 2.
std::size_t WordsFor(std::size_t units) { return (units + 1) / 2; }

}  // namespace

NameIndex::Slot& NameIndex::SlotFor(std::u16string_view folded, std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  // Probing starts at the hash's low bits and steps by one; it always ends because MakeRoom keeps
  // the table at most half full, and the tag rules out most slots before a name is read.
  for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.record == 0) return slot;
    if (slot.tag != tag) continue;
    const std::uint32_t* const record = &records_[slot.record - 1];
    if (record[0] == folded.size() &&
        std::memcmp(record + 2, folded.data(), folded.size() * sizeof(char16_t)) == 0) {
      return slot;
    }
  }
}

void NameIndex::Rebuild(std::size_t slot_count) {
  slots_.assign(slot_count, Slot{0, 0});
  const std::size_t mask = slot_count - 1;
  // The records in the order they were added: read straight through.
  for (std::size_t r = 0; r < records_.size(); r += 2 + WordsFor(records_[r])) {
    // Records are walked by 2 + WordsFor(length), and their units are copied into key_ to be
    // hashed again, since a slot keeps only the high half of the hash.
    key_.resize(records_[r]);
    std::memcpy(key_.data(), &records_[r + 2], key_.size() * sizeof(char16_t));
    const std::uint64_t hash = HashOf(key_);
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (slots_[at].record != 0) at = (at + 1) & mask;
    slots_[at] = {static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(r + 1)};
  }
}

void NameIndex::Reserve(std::size_t count, std::size_t units) {
  // The table starts at 16 slots and doubles until 2 * count fit, so 20 names give 64; a smaller
  // request never shrinks or rebuilds it.
  std::size_t slot_count = 16;
  while (slot_count < 2 * count) slot_count *= 2;
  if (slot_count > slots_.size()) Rebuild(slot_count);
  // A record per name: its length and position, then its units two to a
  // word.  Sized once, the records of a million names take their own room
  // and no more.
  records_.reserve(records_.size() + 2 * count + (units + count) / 2);
}

bool NameIndex::Add(std::u16string_view name, int position) {
  MakeRoom();  // before the name is folded: a rebuild uses the same room
  FoldCase(name, key_);
  return Place(key_, HashOf(key_), position);
}

void NameIndex::Prepare(std::u16string_view name, Key& key) const {
  FoldCase(name, key.folded);
  key.hash = HashOf(key.folded);
#if defined(__GNUC__)
  if (!slots_.empty()) {
    __builtin_prefetch(&slots_[static_cast<std::size_t>(key.hash) & (slots_.size() - 1)]);
  }
#endif
}

bool NameIndex::Add(const Key& key, int position) {
  MakeRoom();
  return Place(key.folded, key.hash, position);
}

void NameIndex::MakeRoom() {
  if (2 * (used_ + 1) > slots_.size()) Rebuild(slots_.empty() ? 16 : 2 * slots_.size());
}

bool NameIndex::Place(std::u16string_view folded, std::uint64_t hash, int position) {
  Slot& slot = SlotFor(folded, hash);
  if (slot.record != 0) return false;  // keeps the earlier one
  const std::size_t at = records_.size();
  // Records are numbered in 32 bits: far beyond any program a line list holds.
  if (at >= 0xFFFFFFFFu - 2 - WordsFor(folded.size())) throw EOutOfMemory(kOutOfMemoryText);
  records_.resize(at + 2 + WordsFor(folded.size()), 0);
  records_[at] = static_cast<std::uint32_t>(folded.size());
  records_[at + 1] = static_cast<std::uint32_t>(position);
  std::memcpy(&records_[at + 2], folded.data(), folded.size() * sizeof(char16_t));
  slot = {static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(at + 1)};
  ++used_;
  return true;
}

int NameIndex::Find(std::u16string_view name) {
  // An index with no names may still have no slots, where the probe mask would wrap, so such
  // lookups stop here.
  if (used_ == 0) return -1;
  FoldCase(name, key_);
  const Slot& slot = SlotFor(key_, HashOf(key_));
  // The position stands behind the length, where the record starts.
  return slot.record == 0 ? -1 : static_cast<int>(records_[slot.record - 1 + 1]);
}

void SubTable::Add(std::u16string_view name, double off_x, double off_y) {
  entries_.push_back(Subroutine{std::u16string(name), off_x, off_y});
}

const Subroutine* SubTable::Find(std::u16string_view name) {
  // Entries added since the last lookup are indexed now, and Reserve covers them all, so the Adds
  // below never rebuild and the prefetched slots stay valid.
  if (indexed_ < entries_.size()) {
    std::size_t units = 0;
    for (std::size_t k = indexed_; k < entries_.size(); ++k) units += entries_[k].name.size();
    first_by_name_.Reserve(entries_.size(), units);
    first_of_name_.resize(entries_.size());
    // Each name is prepared a few names ahead of its place in the index.
    constexpr std::size_t kAhead = 8;
    NameIndex::Key keys[kAhead];
    const std::size_t end = entries_.size();
    // The ring of kAhead keys holds names prepared in advance; each Add consumes the oldest, and
    // that place is refilled with the name kAhead entries further on.
    for (std::size_t k = indexed_; k < end && k < indexed_ + kAhead; ++k) {
      first_by_name_.Prepare(entries_[k].name, keys[k % kAhead]);
    }
    for (; indexed_ < end; ++indexed_) {
      NameIndex::Key& key = keys[indexed_ % kAhead];
      first_of_name_[indexed_] = first_by_name_.Add(key, static_cast<int>(indexed_));
      if (indexed_ + kAhead < end) first_by_name_.Prepare(entries_[indexed_ + kAhead].name, key);
    }
  }
  // The entry after the last hit is taken only when it is the first of its name, so a later
  // duplicate definition is never returned in place of the first.
  if (next_ < entries_.size() && first_of_name_[next_]) {
    FoldCase(name, folded_);
    FoldCase(entries_[next_].name, folded_entry_);
    if (folded_ == folded_entry_) return &entries_[next_++];
  }
  const int first = first_by_name_.Find(name);
  if (first < 0) return nullptr;
  next_ = static_cast<std::size_t>(first) + 1;
  return &entries_[static_cast<std::size_t>(first)];
}

std::vector<Subroutine> SubTable::TakeEntries() {
  // The index and cursor are reset along with the entries, so a later Add and Find start from an
  // empty table.
  first_by_name_ = NameIndex();
  indexed_ = 0;
  first_of_name_.clear();
  next_ = 0;
  std::vector<Subroutine> taken;
  taken.swap(entries_);
  return taken;
}

}  // namespace ncreloc
