#include "console/console_streams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace console {
namespace {

// Input is read in blocks of this size; a long line costs one call per block.
constexpr std::size_t kInputBlockSize = 64 * 1024;

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfDataMark = 26;

constexpr std::string_view kLineEnd = "\r\n";

// The first `byte` in [begin, end), or null.
const char* Find(const char* begin, const char* end, char byte) {
  return static_cast<const char*>(std::memchr(begin, byte, static_cast<std::size_t>(end - begin)));
}

// Appends [begin, end) to `line` but for its carriage returns.
void AppendWithoutCarriageReturns(const char* begin, const char* end, std::string* line) {
  // A carriage return is dropped wherever it stands: before a line feed it is
  // part of the line end, elsewhere it is not part of the line. Past the first
  // one, every byte is copied and only the others move the end on, which
  // costs the same however many there are.
  const char* const first_return = Find(begin, end, kCarriageReturn);
  if (first_return == nullptr) {
    line->append(begin, end);
    return;
  }
  line->append(begin, first_return);
  const std::size_t kept = line->size();
  line->resize(kept + static_cast<std::size_t>(end - first_return));
  char* out = line->data() + kept;
  // After a carriage return, eight more in a row are passed over at once.
  constexpr std::uint64_t kEightReturns = 0x0D0D0D0D0D0D0D0Dull;
  std::uint64_t eight = 0;
  for (const char* byte = first_return; byte != end; ++byte) {
    *out = *byte;
    out += *byte != kCarriageReturn;
    if (*byte == kCarriageReturn) {
      while (end - byte > 8 && (std::memcpy(&eight, byte + 1, 8), eight == kEightReturns)) byte += 8;
    }
  }
  line->resize(static_cast<std::size_t>(out - line->data()));
}

}  // namespace

// The address in the caller's code that asked for the transfer under way; it
// locates a failure in the error report. Each public operation is kept out of
// line so that this is the call site in a phase.
#define CALLER_LOCATION() reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))

ConsoleStreams::ConsoleStreams(ConsoleDevice& device)
    : device_(device), input_(static_cast<char*>(std::malloc(kInputBlockSize))) {}

[[gnu::noinline]] void ConsoleStreams::Write(std::string_view text) {
  const std::uintptr_t location = CALLER_LOCATION();
  Put(text, location);
  EndOperation(location);
}

[[gnu::noinline]] void ConsoleStreams::WriteLine(std::string_view label, std::string_view value) {
  const std::uintptr_t location = CALLER_LOCATION();
  Put(label, location);
  Put(value, location);
  Put(kLineEnd, location);
  EndOperation(location);
}

[[gnu::noinline]] void ConsoleStreams::ReadLine(std::string* line) {
  const std::uintptr_t location = CALLER_LOCATION();
  if (line != nullptr) line->clear();
  // Nothing more of the line is kept: a line read to be discarded, or the
  // rest of one after byte 26. Each byte of a block is looked at by at most
  // two searches and one copy, so reading costs the same whatever the bytes.
  bool discarding = line == nullptr;
  for (;;) {
    if (input_position_ == input_end_) {
      if (input_ended_) return;
      FillInput(location);
      if (input_ended_) return;
    }
    const char* const begin = input_.get() + input_position_;
    const char* const end = input_.get() + input_end_;
    const char* const line_feed = Find(begin, end, kLineFeed);
    const char* const line_end = line_feed != nullptr ? line_feed : end;
    if (!discarding) {
      const char* const mark = Find(begin, line_end, kEndOfDataMark);
      AppendWithoutCarriageReturns(begin, mark != nullptr ? mark : line_end, line);
      discarding = mark != nullptr;
    }
    input_position_ = static_cast<std::size_t>(line_end - input_.get());
    if (line_feed != nullptr) {
      ++input_position_;
      return;
    }
  }
}

[[gnu::noinline]] void ConsoleStreams::Finish() { Flush(CALLER_LOCATION()); }

void ConsoleStreams::FlushAfterFailure() noexcept {
  if (output_used_ == 0) return;
  device_.WriteOutput(output_, output_used_);
  output_used_ = 0;
}

void ConsoleStreams::Put(std::string_view text, std::uintptr_t location) {
  if (output_state_ == OutputState::Unopened) {
    const platform::OutputKindQuery query = device_.QueryOutputKind();
    if (query.error != 0) throw ConsoleFailure{query.error, location};
    output_state_ = query.kind == platform::OutputKind::CharacterDevice ? OutputState::CharacterDevice
                                                                        : OutputState::FileOrPipe;
  }
  while (!text.empty()) {
    const std::size_t taken = std::min(text.size(), kOutputBufferSize - output_used_);
    std::memcpy(output_ + output_used_, text.data(), taken);
    output_used_ += taken;
    text.remove_prefix(taken);
    if (output_used_ == kOutputBufferSize) Flush(location);
  }
}

void ConsoleStreams::EndOperation(std::uintptr_t location) {
  if (output_state_ == OutputState::CharacterDevice) Flush(location);
}

void ConsoleStreams::Flush(std::uintptr_t location) {
  if (output_used_ == 0) return;
  const platform::Transfer written = device_.WriteOutput(output_, output_used_);
  // What a failed write did not take is not offered again: the device has
  // refused it once already.
  output_used_ = 0;
  if (written.error != 0) throw ConsoleFailure{written.error, location};
}

void ConsoleStreams::FillInput(std::uintptr_t location) {
  if (!input_) throw std::bad_alloc();
  const platform::Transfer got = device_.ReadInput(input_.get(), kInputBlockSize);
  if (got.error != 0) throw ConsoleFailure{got.error, location};
  input_position_ = 0;
  input_end_ = got.bytes;
  input_ended_ = got.bytes == 0;
}

}  // namespace console
