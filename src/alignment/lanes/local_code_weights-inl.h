// The weights by local codes (local_codes-inl.h) in 8-bit lanes: the
// recoding of a block's windows of R by each stretch's tables or hash, and
// the lookups in the recoded windows.

// Included once for each target by search_lanes_pair-inl.h.
#if defined(ALIGNMENT_LANES_LOCAL_CODE_WEIGHTS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ALIGNMENT_LANES_LOCAL_CODE_WEIGHTS_INL_H_
#undef ALIGNMENT_LANES_LOCAL_CODE_WEIGHTS_INL_H_
#else
#define ALIGNMENT_LANES_LOCAL_CODE_WEIGHTS_INL_H_
#endif

#include <cstddef>
#include <cstdint>

#include "alignment/lanes/aligned_array.h"
#include "alignment/lanes/local_codes-inl.h"
#include "alignment/lanes/pair_weights-inl.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

// Weights by codes local to stretches of A (LocalCodes), in 8-bit lanes, a1
// folded in. Prepare, At, OfCode and Weigh compare the codes of the whole
// pair, for the weights that a block takes once (a2 of each code); the
// sweep takes the rest by local codes.
template <class D>
struct LocalCodeWeights {
  using Lane = hn::TFromD<D>;
  using V = hn::Vec<D>;
  using DBytes = hn::Repartition<std::uint8_t, D>;
  static_assert(sizeof(Lane) == 1);
  static constexpr bool kFoldsA1 = true;
  static constexpr bool kByDifferences = false;
  static constexpr bool kByMatches = false;
  static constexpr bool kByLocalCodes = true;

  struct Codes {
    V code;
  };
  struct Row {
    V code;
    V a1;
  };

  Codes Prepare(const LanePair<Lane>& pair, std::size_t m) const {
    return {hn::LoadU(d, pair.cycle.data() + m)};
  }
  Row At(const LanePair<Lane>& pair, std::size_t i) const { return OfCode(pair, pair.a_code[i]); }
  Row OfCode(const LanePair<Lane>&, std::size_t code) const {
    return {hn::Set(d, static_cast<Lane>(code)), hn::Set(d, static_cast<Lane>(local->a1_of_code[code]))};
  }
  V Weigh(const Row& row, const Codes& codes) const {
    const V zero = hn::Zero(d);
    const V mismatch =
        hn::IfThenElseZero(hn::And(hn::Ne(codes.code, zero), hn::Ne(row.code, zero)), hn::Set(d, Lane{1}));
    return hn::Sub(hn::IfThenElse(hn::Eq(codes.code, row.code), hn::Set(d, Lane{3}), mismatch), row.a1);
  }

  // Lanes of the windows of one stretch: two registers, from R at two
  // positions before the stretch's first on.
  static constexpr std::size_t kStretchLanes = 2 * kRegisterLanes<Lane>;
  // Stretches recoded at once, ahead of the chunks that read them, by one
  // loop for their number of tables.
  static constexpr std::size_t kStretchesRecodedAtOnce = 48;

  // The windows of `count` stretches from `stretch` on, in their local
  // codes, for the block whose lanes start at R[block]: those of each next
  // stretch kStretchLanes further on. Inlined, with the recoding out of
  // line: a call at every stretch made the sweep keep its registers in
  // memory around it.
  HWY_INLINE const Lane* WindowsOf(const LanePair<Lane>& pair, std::size_t block, std::size_t stretch,
                                   std::size_t count) const {
    // A stretch before the first recoded wraps round to past the last.
    if (block != recoded_block || stretch - first_recoded + count > recoded_count) {
      RecodeFrom(pair, block, stretch);
    }
    return recoded.data() + (stretch - first_recoded) * kStretchLanes;
  }

  // Recodes the windows of the block's stretches from `stretch` on.
  HWY_NOINLINE void RecodeFrom(const LanePair<Lane>& pair, std::size_t block, std::size_t stretch) const {
    const std::size_t stretches = LocalCodes::StretchOf(pair.n) + 1;
    recoded_block = block;
    first_recoded = stretch;
    const std::size_t end = stretch + std::min(kStretchesRecodedAtOnce, stretches - stretch);
    recoded_count = end - stretch;
    // Read and written through pointers and values of their own: the stores
    // of the recoded windows, which may alias anything, would otherwise have
    // them loaded anew for every stretch.
    const Lane* const cycle = pair.cycle.data();
    const WeightTable* const recode = local->recode.data();
    Lane* const out = recoded.data();
    const auto recode_all = [&](auto recode_stretch) {
      for (std::size_t s = stretch; s < end; ++s) {
        recode_stretch(s, cycle + block + LocalCodes::StretchBegin(s) - 2,
                       out + (s - stretch) * kStretchLanes);
      }
    };
    const auto by_tables = [&](auto tables) {
      constexpr std::size_t kTables = decltype(tables)::value;
      recode_all([&](std::size_t s, const Lane* windows, Lane* recoded_windows) {
        StoreRecoded(windows, recoded_windows,
                     [&](hn::Vec<DBytes> codes) { return ByTables<kTables>(recode + s * kTables, codes); });
      });
    };
    if (local->by_hash) {
      static_assert(kStretchesRecodedAtOnce <= 64);
      const std::uint64_t hashed = local->HashedFrom(stretch);
      recode_all([&](std::size_t s, const Lane* windows, Lane* recoded_windows) {
        const WeightTable* tables = recode + s * LocalCodes::kHashTables;
        if (((hashed >> (s - stretch)) & 1) != 0) {
          StoreRecoded(windows, recoded_windows,
                       [&](hn::Vec<DBytes> codes) { return ByHash(tables, codes); });
        } else {
          StoreRecoded(windows, recoded_windows,
                       [&](hn::Vec<DBytes> codes) { return ByComparison(tables, codes); });
        }
      });
    } else if (local->tables_per_stretch == 2) {
      by_tables(std::integral_constant<std::size_t, 2>());
    } else if (local->tables_per_stretch == 3) {
      by_tables(std::integral_constant<std::size_t, 3>());
    } else {
      by_tables(std::integral_constant<std::size_t, 4>());
    }
  }

  // Stores into `out` two registers of local codes, recode(codes) of the
  // codes of R in `windows`.
  template <class Recode>
  void StoreRecoded(const Lane* windows, Lane* out, Recode recode) const {
    const DBytes d_bytes;
    const auto low = recode(hn::BitCast(d_bytes, hn::LoadU(d, windows)));
    const auto high = recode(hn::BitCast(d_bytes, hn::LoadU(d, windows + hn::Lanes(d))));
    hn::Store(hn::BitCast(d, low), d, out);
    hn::Store(hn::BitCast(d, high), d, out + hn::Lanes(d));
  }

  // The local codes of `codes` by a stretch's kTables tables, of codes 0..15,
  // 16..31, ...
  template <std::size_t kTables>
  static hn::Vec<DBytes> ByTables(const WeightTable* tables, hn::Vec<DBytes> codes) {
    const DBytes d_bytes;
    auto local = hn::Zero(d_bytes);
    for (std::size_t t = 0; t < kTables; ++t) {
      const auto table = hn::LoadDup128(d_bytes, tables[t].weights);
      local = hn::Or(local, LookupBytesOr0(table, IndexInTable(d_bytes, codes, t, t + 1 == kTables)));
    }
    return local;
  }
  // By a stretch's hash (every hash below 16, so any lookup reads it).
  static hn::Vec<DBytes> ByHash(const WeightTable* tables, hn::Vec<DBytes> codes) {
    const DBytes d_bytes;
    const auto table = [&](std::size_t t) { return hn::LoadDup128(d_bytes, tables[t].weights); };
#if ALIGNMENT_LANES_BYTE_PERMUTES
    // A permutation of a table repeated in every 16 bytes reads an index's
    // low four bits alone, so neither half of a code needs masking: its
    // high half is shifted down within 16-bit lanes.
    const auto look = [&](std::size_t t, hn::Vec<DBytes> index) {
      return hn::Vec<DBytes>{_mm512_permutexvar_epi8(index.raw, table(t).raw)};
    };
    const hn::Repartition<std::uint16_t, DBytes> d_words;
    const auto high_bits = hn::BitCast(d_bytes, hn::ShiftRight<4>(hn::BitCast(d_words, codes)));
    const auto hashed = hn::Xor(look(LocalCodes::kLow, codes), look(LocalCodes::kHigh, high_bits));
#else
    const auto low_bits = hn::And(codes, hn::Set(d_bytes, std::uint8_t{15}));
    const auto hashed = hn::Xor(LookupBytesOr0(table(LocalCodes::kLow), low_bits),
                                LookupBytesOr0(table(LocalCodes::kHigh), hn::ShiftRight<4>(codes)));
#endif
    return hn::IfThenElseZero(hn::Eq(LookupBytesOr0(table(LocalCodes::kCheck), hashed), codes), hashed);
  }
  // By comparison with the code of each local code, the gap's last.
  static hn::Vec<DBytes> ByComparison(const WeightTable* tables, hn::Vec<DBytes> codes) {
    const DBytes d_bytes;
    const std::uint8_t* check = tables[LocalCodes::kCheck].weights;
    auto local = hn::Zero(d_bytes);
    for (std::uint8_t l = 15; l >= LocalCodes::kGap; --l) {
      local = hn::IfThenElse(hn::Eq(codes, hn::Set(d_bytes, check[l])), hn::Set(d_bytes, l), local);
    }
    return local;
  }
  // The index into table t, of codes 16t .. 16t + 15, of each code: its
  // place there, or one that looks up zero where the code is in another.
  static hn::Vec<DBytes> IndexInTable(DBytes d_bytes, hn::Vec<DBytes> codes, std::size_t t, bool last) {
    const auto in_table = hn::Sub(codes, hn::Set(d_bytes, static_cast<std::uint8_t>(16 * t)));
    // Where a lookup reads the low bits alone: below the table the
    // difference wraps round to 0xc0 or more, and above it 0x70 more reach
    // 0x80; in the last table nothing is above it.
    if (!kLookupsReadLowBits || last) return in_table;
    return t == 0 ? hn::Add(codes, hn::Set(d_bytes, std::uint8_t{0x70}))
                  : hn::SaturatedAdd(in_table, hn::Set(d_bytes, std::uint8_t{0x70}));
  }

  // A(i)'s weights, and those of A(i - 1) less those of A(i), by local codes.
  hn::Vec<DBytes> LocalWeightsAt(std::size_t i) const {
    return hn::LoadDup128(DBytes(), local->weights[local->pair_at[i] % 16].weights);
  }
  hn::Vec<DBytes> LocalDifferenceAt(std::size_t i) const {
    return hn::LoadDup128(DBytes(), local->differences[local->pair_at[i]].weights);
  }
  V Look(hn::Vec<DBytes> row, V local_codes) const {
    return hn::BitCast(d, LookupBytesOr0(row, hn::BitCast(DBytes(), local_codes)));
  }

  D d;
  const LocalCodes* local;
  // The stretches whose windows are recoded, for the block at recoded_block.
  mutable AlignedArray<Lane, HWY_MAX_BYTES> recoded{kStretchesRecodedAtOnce * kStretchLanes};
  mutable std::size_t recoded_block = SIZE_MAX;
  mutable std::size_t first_recoded = 0;
  mutable std::size_t recoded_count = 0;
};

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();

#endif  // ALIGNMENT_LANES_LOCAL_CODE_WEIGHTS_INL_H_
