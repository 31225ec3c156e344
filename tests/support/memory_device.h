// A console device in memory: input served in pieces, output and the error
// report recorded, failures injected where a test asks for them.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/console_streams.h"

class MemoryDevice final : public console::ConsoleDevice {
 public:
  // Each read takes at most one piece (cut to the reader's capacity); after
  // the last piece the data has ended.
  std::vector<std::string> input_pieces;
  platform::OutputKind output_kind = platform::OutputKind::FileOrPipe;
  std::uint32_t output_kind_error = 0;
  // Read or write number N (from 1) fails with the given code; 0 fails none.
  int failing_read = 0;
  int failing_write = 0;
  std::uint32_t failure_code = 0;

  std::vector<std::string> writes;  // the bytes of each write that succeeded
  std::string error_report;
  int reads = 0;

  std::string Output() const {
    std::string all;
    for (const std::string& write : writes) all += write;
    return all;
  }

  platform::Transfer ReadInput(char* buffer, std::size_t capacity) override {
    ++reads;
    if (reads == failing_read) return {0, failure_code};
    if (next_piece_ == input_pieces.size()) return {0, 0};
    std::string& piece = input_pieces[next_piece_];
    const std::size_t taken = std::min(capacity, piece.size() - piece_offset_);
    std::memcpy(buffer, piece.data() + piece_offset_, taken);
    piece_offset_ += taken;
    if (piece_offset_ == piece.size()) {
      ++next_piece_;
      piece_offset_ = 0;
    }
    return {taken, 0};
  }

  platform::Transfer WriteOutput(const char* bytes, std::size_t size) override {
    ++write_calls_;
    if (write_calls_ == failing_write) return {0, failure_code};
    writes.emplace_back(bytes, size);
    return {size, 0};
  }

  platform::OutputKindQuery QueryOutputKind() override { return {output_kind, output_kind_error}; }
  void WriteErrorReport(std::string_view text) override { error_report += text; }
  std::string_view ModuleFileName() override { return "alinhamento"; }
  std::uintptr_t LoadAddress() override { return 0; }

 private:
  std::size_t next_piece_ = 0;
  std::size_t piece_offset_ = 0;
  int write_calls_ = 0;
};
