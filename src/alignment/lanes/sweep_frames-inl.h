// The running quantities of the sweep (search_lanes_sweep-inl.h): in
// registers while a chunk is swept, in arrays between chunks, and merged
// into wider lanes.

// Included once for each target by search_lanes_sweep-inl.h.
#if defined(ALIGNMENT_LANES_SWEEP_FRAMES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ALIGNMENT_LANES_SWEEP_FRAMES_INL_H_
#undef ALIGNMENT_LANES_SWEEP_FRAMES_INL_H_
#else
#define ALIGNMENT_LANES_SWEEP_FRAMES_INL_H_
#endif

#include <cstddef>
#include <cstdint>
#include <utility>

#include "alignment/lanes/target_profile-inl.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

// The values a chunk starts from: none of its own yet.
constexpr int kStartingMaximum = -3;
constexpr int kStartingPair = -6;

// The running quantities of a sweep in lanes of type Lane, one array per
// quantity, for up to a register's worth of 8-bit lanes.
template <typename Lane>
struct LaneFrame {
  static constexpr std::size_t kLanes = HWY_MAX_BYTES;
  alignas(HWY_MAX_BYTES) Lane e[kLanes];
  alignas(HWY_MAX_BYTES) Lane f[kLanes];
  alignas(HWY_MAX_BYTES) Lane pair[kLanes];
  alignas(HWY_MAX_BYTES) Lane x1[kLanes];
  alignas(HWY_MAX_BYTES) Lane x2[kLanes];
  alignas(HWY_MAX_BYTES) Lane y1[kLanes];
  alignas(HWY_MAX_BYTES) Lane y2[kLanes];
};

// The running quantities of a sweep, in registers of lane tag D.
template <class D>
struct Quantities {
  using V = hn::Vec<D>;
  V e, f, pair, x1, x2, y1, y2;

  // A frame with nothing of its own yet.
  static Quantities Started(D d) {
    const V maximum = hn::Set(d, hn::TFromD<D>{kStartingMaximum});
    return {hn::Zero(d), hn::Zero(d), hn::Set(d, hn::TFromD<D>{kStartingPair}), maximum, maximum,
            maximum,     maximum};
  }

  static Quantities Loaded(D d, const LaneFrame<hn::TFromD<D>>& frame, std::size_t l) {
    return {hn::Load(d, frame.e + l),  hn::Load(d, frame.f + l),  hn::Load(d, frame.pair + l),
            hn::Load(d, frame.x1 + l), hn::Load(d, frame.x2 + l), hn::Load(d, frame.y1 + l),
            hn::Load(d, frame.y2 + l)};
  }

  void Store(D d, LaneFrame<hn::TFromD<D>>& frame, std::size_t l) const {
    hn::Store(e, d, frame.e + l);
    hn::Store(f, d, frame.f + l);
    hn::Store(pair, d, frame.pair + l);
    hn::Store(x1, d, frame.x1 + l);
    hn::Store(x2, d, frame.x2 + l);
    hn::Store(y1, d, frame.y1 + l);
    hn::Store(y2, d, frame.y2 + l);
  }

  // The same quantities, each passed through `convert`.
  template <class To, class Convert>
  Quantities<To> Map(Convert convert) const {
    return {convert(e), convert(f), convert(pair), convert(x1), convert(x2), convert(y1), convert(y2)};
  }

  // Merges `inner`, taken relative to the values of E and F that these
  // quantities hold, into them.
  HWY_INLINE void Merge(const Quantities& inner) {
    const V inner_y1 = hn::Add(inner.y1, e);
    const V inner_y2 = hn::Add(inner.y2, e);
    pair = hn::Max(hn::Max(pair, hn::Add(inner.pair, hn::Add(e, f))),
                   hn::Max(hn::Add(inner_y1, x1), hn::Add(inner_y2, x2)));
    x1 = hn::Max(x1, hn::Add(inner.x1, f));
    x2 = hn::Max(x2, hn::Add(inner.x2, f));
    y1 = hn::Max(y1, inner_y1);
    y2 = hn::Max(y2, inner_y2);
    e = hn::Add(e, inner.e);
    f = hn::Add(f, inner.f);
  }
};

// Merges the frame `inner` into `outer`, for the first `lanes` lanes.
template <typename Inner, typename Outer>
void MergeFrame(const LaneFrame<Inner>& inner, LaneFrame<Outer>& outer, std::size_t lanes) {
  using DOuter = hn::ScalableTag<Outer>;
  using DInner = hn::Rebind<Inner, DOuter>;
  const DOuter d;
  const DInner d_inner;
  for (std::size_t l = 0; l < lanes; l += hn::Lanes(d)) {
    const Quantities<DInner> loaded = {hn::LoadU(d_inner, inner.e + l),    hn::LoadU(d_inner, inner.f + l),
                                       hn::LoadU(d_inner, inner.pair + l), hn::LoadU(d_inner, inner.x1 + l),
                                       hn::LoadU(d_inner, inner.x2 + l),   hn::LoadU(d_inner, inner.y1 + l),
                                       hn::LoadU(d_inner, inner.y2 + l)};
    Quantities<DOuter> merged = Quantities<DOuter>::Loaded(d, outer, l);
    merged.Merge(loaded.template Map<DOuter>([&](auto v) { return hn::PromoteTo(d, v); }));
    merged.Store(d, outer, l);
  }
}

// A frame of lanes twice as wide as those of tag D, held in registers: the
// quantities of the lower and upper halves of D's lanes (of the one lane, on
// a one-lane target).
template <class D>
struct WiderFrame {
  using Wide = hwy::MakeWide<hn::TFromD<D>>;
#if ALIGNMENT_LANES_ONE_LANE
  using DWide = hn::Rebind<Wide, D>;
  static constexpr std::size_t kHalves = 1;
#else
  using DWide = hn::Repartition<Wide, D>;
  static constexpr std::size_t kHalves = 2;
#endif
  Quantities<DWide> halves[kHalves];

  static WiderFrame Started() {
    const DWide d_wide;
    return Made([&](std::size_t) { return Quantities<DWide>::Started(d_wide); });
  }

  static WiderFrame Loaded(const LaneFrame<Wide>& stored) {
    const DWide d_wide;
    return Made(
        [&](std::size_t h) { return Quantities<DWide>::Loaded(d_wide, stored, h * hn::Lanes(d_wide)); });
  }

  // Built whole, half by half: a default-constructed register would be made
  // outside the target's instruction set on some compilers (GCC for NEON).
  template <class MakeHalf>
  static WiderFrame Made(MakeHalf make_half) {
    return MadeOf(make_half, std::make_index_sequence<kHalves>());
  }
  template <class MakeHalf, std::size_t... kHalf>
  static WiderFrame MadeOf(MakeHalf make_half, std::index_sequence<kHalf...>) {
    return {{make_half(kHalf)...}};
  }

  void Store(LaneFrame<Wide>& stored) const {
    const DWide d_wide;
    for (std::size_t h = 0; h < kHalves; ++h) halves[h].Store(d_wide, stored, h * hn::Lanes(d_wide));
  }

  HWY_INLINE void Merge(const Quantities<D>& chunk) {
    const DWide d_wide;
#if ALIGNMENT_LANES_ONE_LANE
    halves[0].Merge(chunk.template Map<DWide>([&](auto v) { return hn::PromoteTo(d_wide, v); }));
#else
    const hn::Half<D> d_half;
    halves[0].Merge(
        chunk.template Map<DWide>([&](auto v) { return hn::PromoteTo(d_wide, hn::LowerHalf(d_half, v)); }));
    halves[1].Merge(
        chunk.template Map<DWide>([&](auto v) { return hn::PromoteTo(d_wide, hn::UpperHalf(d_half, v)); }));
#endif
  }
};

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();

#endif  // ALIGNMENT_LANES_SWEEP_FRAMES_INL_H_
