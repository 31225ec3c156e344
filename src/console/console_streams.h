// The console streams: line reading from standard input and buffered writing
// to standard output, with the rules that every phase reads and writes under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace console {

// What the console needs of the system. The program runs on SystemDevice();
// tests run the same code on a device of their own.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  virtual platform::Transfer ReadInput(char* buffer, std::size_t capacity) = 0;
  virtual platform::Transfer WriteOutput(const char* bytes, std::size_t size) = 0;
  virtual platform::OutputKindQuery QueryOutputKind() = 0;
  virtual void WriteErrorReport(std::string_view text) = 0;
  virtual std::string_view ModuleFileName() = 0;
  virtual std::uintptr_t LoadAddress() = 0;
};

// The device over the process's own standard streams.
ConsoleDevice& SystemDevice();

// A failed read or write: the error code, and the address of the call in the
// program's code that asked for the transfer. It ends the run.
struct ConsoleFailure {
  std::uint32_t code;
  std::uintptr_t location;
};

// Output held for a file or a pipe goes out in blocks of this size.
inline constexpr std::size_t kOutputBufferSize = 128;

class ConsoleStreams {
 public:
  // Takes the memory for the input block if it can be had, from malloc, which
  // never throws: the run must be able to report its want while not even an
  // exception can be had.
  explicit ConsoleStreams(ConsoleDevice& device);

  // Whether the input block could be had; reading without it throws
  // std::bad_alloc.
  bool HasInputBlock() const { return input_ != nullptr; }

  // One write operation. On a character device its text is passed on before
  // it returns; otherwise it is held until the buffer is full.
  void Write(std::string_view text);
  // One write operation: `label`, `value`, then a carriage return and a line
  // feed.
  void WriteLine(std::string_view label, std::string_view value = {});

  // Reads one line into `line`, or discards it when `line` is null. A line
  // ends at a line feed; carriage returns are dropped; byte 26 ends the line
  // and the rest of that input line is discarded. At the end of the data the
  // line holds what was read, and every later read returns an empty line at
  // once.
  void ReadLine(std::string* line);

  // Writes out the held output at the end of the run.
  void Finish();
  // Writes out the held output after a failure, which leaves nothing to report
  // a further one to.
  void FlushAfterFailure() noexcept;

  ConsoleDevice& device() { return device_; }

 private:
  enum class OutputState { Unopened, CharacterDevice, FileOrPipe };

  void Put(std::string_view text, std::uintptr_t location);
  void EndOperation(std::uintptr_t location);
  void Flush(std::uintptr_t location);
  void FillInput(std::uintptr_t location);

  ConsoleDevice& device_;
  OutputState output_state_ = OutputState::Unopened;
  char output_[kOutputBufferSize];
  std::size_t output_used_ = 0;

  struct FreeBlock {
    void operator()(char* block) const { std::free(block); }
  };
  std::unique_ptr<char, FreeBlock> input_;
  std::size_t input_position_ = 0;
  std::size_t input_end_ = 0;
  bool input_ended_ = false;
};

}  // namespace console
