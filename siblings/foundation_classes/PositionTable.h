// orv::fc::PositionTable: positions in a sequence that its owner keeps, found by a hash of what
// stands there.
//
// Not thread-safe: its owner's lock or serialization covers it.
//
// One 8-byte slot per position, in one open-addressed array (linear probing, backward-shift
// removal): the position, 31 bits of the hash (the probe starts from the hash's low bits) and
// one bit that the owner may use. The table keeps no keys: the owner tells a position that holds
// its key from one that only shares the hash bits by looking at its own sequence. That keeps it
// small enough to stay in the cache: 100000 positions take 2 MiB, where a table of GUIDs and
// pointers took 10 MiB and std::unordered_multimap about 7; filling and emptying a large
// type-object file spend their time per type object on such probes (docs/benchmarks.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace orv::fc {

class PositionTable {
 public:
  // The largest position a slot holds, and the most positions the table keeps (homes come from 31
  // hash bits, and it is never more than three quarters full): far beyond any type-object file
  // (2^31 slots alone take 16 GiB), and stated so that beyond them insert throws.
  static constexpr std::size_t kMaxPosition = 0xFFFF'FFFEu;
  static constexpr std::size_t kMaxSize = (std::size_t{1} << 31) / 4 * 3;

  class Slot {
   public:
    std::size_t position() const { return static_cast<std::size_t>((bits & kPositionMask) - 1); }
    bool flag() const { return (bits & kFlagBit) != 0; }
    // `position` no greater than kMaxPosition.
    void setPosition(std::size_t position) {
      bits = (bits & ~kPositionMask) | (static_cast<std::uint64_t>(position) + 1);
    }
    void setFlag(bool flag) { bits = flag ? bits | kFlagBit : bits & ~kFlagBit; }

   private:
    friend class PositionTable;
    static constexpr std::uint64_t kPositionMask = 0xFFFF'FFFFu;
    static constexpr std::uint64_t kFlagBit = std::uint64_t{1} << 63;
    static constexpr unsigned kHashShift = 32;
    static constexpr std::uint64_t kHashMask = 0x7FFF'FFFFu;

    bool empty() const { return bits == 0; }
    std::uint64_t hashBits() const { return (bits >> kHashShift) & kHashMask; }

    std::uint64_t bits = 0;  // 0: empty; else hash bits, flag, position + 1
  };

  // The first slot, in probe order, that carries `hash`'s bits and for which `holds(slot)` is
  // true; null when none does. `holds` sees only slots whose hash bits match.
  template <class Holds>
  Slot* find(std::size_t hash, Holds holds) {
    if (slots.empty()) {
      return nullptr;
    }
    std::uint64_t const wanted = hash & Slot::kHashMask;
    for (std::size_t at = home(wanted);; at = next(at)) {
      Slot& slot = slots[at];
      if (slot.empty()) {
        return nullptr;
      }
      if (slot.hashBits() == wanted && holds(slot)) {
        return &slot;
      }
    }
  }

  // Keeps `position` under `hash`. Throws std::length_error for a position beyond kMaxPosition
  // or a table that would outgrow kMaxSize (std::bad_alloc when memory runs out), leaving the
  // table as it was.
  void insert(std::size_t hash, std::size_t position, bool flag = false) {
    (void)insertSlot(hash, position, flag, false);
  }

  // As insert, but only while no slot carries `hash`'s bits: false, and nothing kept, when one
  // does. An owner that keeps every hash's bits in one slot at most finds each by a probe that
  // stops at it, however many keys it keeps elsewhere.
  bool insertUnique(std::size_t hash, std::size_t position, bool flag = false) {
    return insertSlot(hash, position, flag, true);
  }

  // `slot` must be one that find returned since the last change of the table.
  void erase(Slot* slot) {
    std::size_t at = static_cast<std::size_t>(slot - slots.data());
    // Backward shift: each later slot of the run whose home is not between the gap and itself
    // moves back into the gap, so that no probe meets an empty slot before its last match.
    for (std::size_t later = next(at); !slots[later].empty(); later = next(later)) {
      std::size_t const wanted = home(slots[later].hashBits());
      bool const staysBehind =
          at <= later ? (at < wanted && wanted <= later) : (at < wanted || wanted <= later);
      if (!staysBehind) {
        slots[at] = slots[later];
        at = later;
      }
    }
    slots[at] = Slot{};
    --used;
  }

  void clear() {
    slots.clear();
    used = 0;
  }

  // Room for `count` positions without growing; throws as insert does beyond kMaxSize.
  void reserve(std::size_t count) {
    if (count > kMaxSize) {
      throw std::length_error("position table: more than 1610612736 positions");
    }
    std::size_t size = slots.empty() ? kFirstSize : slots.size();
    while (count > size / 4 * 3) {
      size *= 2;
    }
    if (size != slots.size()) {
      // The probe starts from the hash bits that every slot keeps, so growing reads no key.
      std::vector<Slot> old(size);
      old.swap(slots);
      for (Slot const& slot : old) {
        if (!slot.empty()) {
          place(slot);
        }
      }
    }
  }

  std::size_t size() const { return used; }

  // Whether two hashes carry the same bits for the table: a slot found for one may hold the other.
  static bool sameBits(std::size_t a, std::size_t b) { return ((a ^ b) & Slot::kHashMask) == 0; }

 private:
  static constexpr std::size_t kFirstSize = 16;

  std::size_t home(std::uint64_t hashBits) const {
    return static_cast<std::size_t>(hashBits) & (slots.size() - 1);
  }
  std::size_t next(std::size_t at) const { return (at + 1) & (slots.size() - 1); }
  void place(Slot slot) {
    std::size_t at = home(slot.hashBits());
    while (!slots[at].empty()) {
      at = next(at);
    }
    slots[at] = slot;
  }
  bool insertSlot(std::size_t hash, std::size_t position, bool flag, bool unique) {
    if (position > kMaxPosition) {
      throw std::length_error("position table: a position beyond 4294967294");
    }
    reserve(used + 1);
    Slot slot;
    slot.bits = ((hash & Slot::kHashMask) << Slot::kHashShift) | (position + 1);
    slot.setFlag(flag);
    std::size_t at = home(slot.hashBits());
    for (; !slots[at].empty(); at = next(at)) {
      if (unique && slots[at].hashBits() == slot.hashBits()) {
        return false;
      }
    }
    slots[at] = slot;
    ++used;
    return true;
  }

  // Empty, or a power of two in size, never more than three quarters used.
  std::vector<Slot> slots;
  std::size_t used = 0;
};

}  // namespace orv::fc
