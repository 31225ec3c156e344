#include "alignment/lanes/nibble_hash.h"

#include <bit>
#include <cassert>

namespace alignment::lane_search {
namespace {

// A hash's table entries as the nodes of a graph whose edges are the codes:
// a code joins the entry of its low bits (nodes 0..15) to that of its high
// bits (16..31), and its label is the XOR of the two entries. The search
// gives the nodes values in an order where every node but the first of its
// part of the graph joins one that has a value already: the first may take
// 0, as the same value XORed into every node of a part leaves its labels
// as they are.
class HashSearch {
 public:
  HashSearch(std::span<const LabelledCode> codes, std::uint16_t free_labels, std::size_t most_steps)
      : codes_(codes), free_labels_(free_labels), steps_left_(most_steps) {
    assert(codes.size() <= 16);
    for (const LabelledCode& code : codes) {
      if (code.label != LabelledCode::kAnyLabel) used_labels_ |= static_cast<std::uint16_t>(1u << code.label);
    }
    Order();
  }

  std::optional<NibbleHash> Run() {
    if (!Assign(0)) return std::nullopt;
    NibbleHash hash;
    for (std::size_t node = 0; node < 16; ++node) {
      hash.low[node] = value_[node];
      hash.high[node] = value_[16 + node];
    }
    return hash;
  }

 private:
  static constexpr std::size_t kNodes = 32;
  static std::size_t LowNode(std::uint8_t code) { return code % 16; }
  static std::size_t HighNode(std::uint8_t code) { return 16 + code / 16; }
  std::size_t OtherNode(std::size_t edge, std::size_t node) const {
    const std::size_t low = LowNode(codes_[edge].code);
    return node == low ? HighNode(codes_[edge].code) : low;
  }

  // Breadth first from the node of each code in turn, noting at each place
  // in the order the edges that join its node to a node before it.
  void Order() {
    std::array<std::uint16_t, kNodes> edges_of{};
    for (std::size_t edge = 0; edge < codes_.size(); ++edge) {
      edges_of[LowNode(codes_[edge].code)] |= static_cast<std::uint16_t>(1u << edge);
      edges_of[HighNode(codes_[edge].code)] |= static_cast<std::uint16_t>(1u << edge);
    }
    std::array<std::uint8_t, kNodes> position;
    position.fill(kNodes);
    const auto place = [&](std::size_t node) {
      position[node] = static_cast<std::uint8_t>(order_count_);
      order_[order_count_++] = static_cast<std::uint8_t>(node);
    };
    for (const LabelledCode& start : codes_) {
      if (position[LowNode(start.code)] != kNodes) continue;
      place(LowNode(start.code));
      for (std::size_t next = order_count_ - 1; next < order_count_; ++next) {
        const std::size_t node = order_[next];
        for (std::uint16_t edges = edges_of[node]; edges != 0; edges &= edges - 1) {
          const auto edge = static_cast<std::uint8_t>(std::countr_zero(edges));
          const std::size_t other = OtherNode(edge, node);
          if (position[other] == kNodes) {
            place(other);
          } else if (position[other] < next) {
            earlier_[next][earlier_count_[next]++] = edge;
          }
        }
      }
    }
  }

  // Gives the nodes from order_[k] on their values, backtracking: a step
  // tries one value that gives each edge to a node before it a label it may
  // take.
  bool Assign(std::size_t k) {
    if (k == order_count_) return true;
    const std::size_t node = order_[k];
    if (earlier_count_[k] == 0) {
      value_[node] = 0;
      return Assign(k + 1);
    }
    const auto available = static_cast<std::uint16_t>(free_labels_ & ~used_labels_);
    std::uint16_t values = 0xffff;
    for (std::size_t e = 0; e < earlier_count_[k]; ++e) {
      const std::uint8_t label = codes_[earlier_[k][e]].label;
      const auto allowed =
          label == LabelledCode::kAnyLabel ? available : static_cast<std::uint16_t>(1u << label);
      values &= XoredWith(allowed, value_[OtherNode(earlier_[k][e], node)]);
    }
    for (; values != 0; values &= static_cast<std::uint16_t>(values - 1)) {
      if (steps_left_ == 0) return false;
      --steps_left_;
      const auto value = static_cast<std::uint8_t>(std::countr_zero(values));
      const std::optional<std::uint16_t> taken = FreeLabelsTaken(k, value);
      if (!taken) continue;
      value_[node] = value;
      used_labels_ |= *taken;
      if (Assign(k + 1)) return true;
      used_labels_ &= static_cast<std::uint16_t>(~*taken);
    }
    return false;
  }

  // The set of l ^ by for l in `labels`, as bits.
  static std::uint16_t XoredWith(std::uint16_t labels, std::uint8_t by) {
    const auto swap = [&](std::uint16_t mask, int shift) {
      labels = static_cast<std::uint16_t>(((labels & mask) << shift) | ((labels >> shift) & mask));
    };
    if (by & 1) swap(0x5555, 1);
    if (by & 2) swap(0x3333, 2);
    if (by & 4) swap(0x0f0f, 4);
    if (by & 8) swap(0x00ff, 8);
    return labels;
  }

  // The free labels that the edges before order_[k] take with `value`
  // there; none where two of them take the same.
  std::optional<std::uint16_t> FreeLabelsTaken(std::size_t k, std::uint8_t value) const {
    const std::size_t node = order_[k];
    std::uint16_t taken = 0;
    for (std::size_t e = 0; e < earlier_count_[k]; ++e) {
      if (codes_[earlier_[k][e]].label != LabelledCode::kAnyLabel) continue;
      const auto bit = static_cast<std::uint16_t>(1u << (value ^ value_[OtherNode(earlier_[k][e], node)]));
      if ((taken & bit) != 0) return std::nullopt;
      taken |= bit;
    }
    return taken;
  }

  std::span<const LabelledCode> codes_;
  std::uint16_t free_labels_;
  std::size_t steps_left_;
  std::array<std::uint8_t, kNodes> order_{};
  std::size_t order_count_ = 0;
  // Per place in the order, the edges that join its node to one before it.
  std::array<std::array<std::uint8_t, 16>, kNodes> earlier_{};
  std::array<std::size_t, kNodes> earlier_count_{};
  std::array<std::uint8_t, kNodes> value_{};
  // The fixed labels, and the free ones that the nodes given values take.
  std::uint16_t used_labels_ = 0;
};

}  // namespace

std::optional<NibbleHash> FindNibbleHash(std::span<const LabelledCode> codes, std::uint16_t free_labels,
                                         std::size_t most_steps) {
  return HashSearch(codes, free_labels, most_steps).Run();
}

}  // namespace alignment::lane_search
