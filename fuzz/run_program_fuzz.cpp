// Runs the whole program on a console in memory, under input bytes, read
// sizes, write behaviour, output kind and at most one failure chosen by the
// fuzzer, and holds every write, the reads made, the error report and the exit
// status against a plain model of the run written here.
//
// Layout of a fuzz input:
//   byte 0      bit 0: standard output is a character device (else a file or
//               a pipe); bit 1: its kind cannot be told; bit 2: writes pass
//               through the platform's write loop, whose system write calls
//               take what the write schedule says
//   byte 1      the failure, modulo 3: none, a read, a write
//   byte 2      the number of the failing read or write, less one; through
//               the write loop, the number of the failing system write call
//   byte 3      the error: an index into kDeviceCodes, or into
//               kSystemWriteErrors for a failing system write call
//   bytes 4-7   the code when kDeviceCodes' last entry is picked (little-endian)
//   byte 8      R, the length of the read schedule
//   byte 9      W, the length of the write schedule
//   R bytes     the read schedule: read k returns entry k (cycling) bytes, or
//               all that is left for an entry of 0 or an empty schedule
//   W bytes     the write schedule: each system write call that does not
//               fail takes as many bytes as the next entry (cycling), or is
//               interrupted for an entry of 0; with no entry above 0 every
//               call takes everything
//   the rest    standard input
//
// The closing read takes exactly one line. The program cannot read ahead: on a
// console the next line does not exist yet. So a read is made only when every
// byte served before it has been used and the line being read is not done,
// and the model knows how many reads each line costs: up to the piece that
// holds its line feed, or, for a line the end of the data ends, every piece
// and the one empty read after them, with no read at all once the data has
// ended. The device notes each read and the writes made before it, and both
// must match. When the closing line's line feed is the last byte of a piece
// (as with reads of one byte), a closing read that went past its line makes
// one read more.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alignment/search.h"
#include "console/run_program.h"
#include "expected_output.h"
#include "fake_progress_terminal.h"
#include "memory_device.h"

namespace {

// The search the model runs costs n to the fourth.
constexpr std::size_t kLongest = 12;
constexpr std::size_t kHeaderSize = 10;

constexpr std::uint32_t kArbitraryCode = 0;
constexpr std::uint32_t kDeviceCodes[] = {2, 3, 4, 5, 100, 101, 104, 105, 106, 32, 1117, kArbitraryCode};

// The errors a system write call fails with, and the code the program reports
// for each; an errnum of 0 is a call that moves nothing and says nothing.
struct SystemWriteError {
  int errnum;
  std::uint32_t code;
};
constexpr SystemWriteError kSystemWriteErrors[] = {
    {ENOSPC, 101}, {EPIPE, 32}, {EIO, 1117}, {EBADF, 105},      {EACCES, 5},
    {EPERM, 5},    {EFBIG, 27}, {ENOENT, 2}, {ENETDOWN, 10050}, {0, 1117},
};

enum class FailureKind { None, Read, Write };

struct RunSetup {
  bool character_device = false;
  bool output_kind_unknown = false;
  bool through_write_loop = false;
  FailureKind failure = FailureKind::None;
  int failure_number = 0;                 // from 1: a read, a device write, or a system write call
  std::uint32_t code = 0;                 // what the program is to report
  int system_errnum = 0;                  // for a failing system write call
  std::vector<std::string> input_pieces;  // what each read returns, in order
  std::vector<std::uint8_t> write_schedule;
  std::string input;
};

std::optional<RunSetup> DecodeSetup(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) return std::nullopt;
  const std::size_t read_schedule_size = data[8];
  const std::size_t write_schedule_size = data[9];
  if (size < kHeaderSize + read_schedule_size + write_schedule_size) return std::nullopt;
  RunSetup setup;
  setup.character_device = (data[0] & 1) != 0;
  setup.output_kind_unknown = (data[0] & 2) != 0;
  setup.through_write_loop = (data[0] & 4) != 0;
  setup.failure = static_cast<FailureKind>(data[1] % 3);
  setup.failure_number = data[2] + 1;
  if (setup.failure == FailureKind::Write && setup.through_write_loop) {
    const SystemWriteError& error = kSystemWriteErrors[data[3] % std::size(kSystemWriteErrors)];
    setup.system_errnum = error.errnum;
    setup.code = error.code;
  } else {
    setup.code = kDeviceCodes[data[3] % std::size(kDeviceCodes)];
    if (setup.code == kArbitraryCode) {
      setup.code = static_cast<std::uint32_t>(data[4]) | static_cast<std::uint32_t>(data[5]) << 8 |
                   static_cast<std::uint32_t>(data[6]) << 16 | static_cast<std::uint32_t>(data[7]) << 24;
    }
    // A code of 0 is no failure at all.
    if (setup.code == 0) setup.failure = FailureKind::None;
  }
  const std::uint8_t* const read_schedule = data + kHeaderSize;
  const std::uint8_t* const write_schedule = read_schedule + read_schedule_size;
  setup.write_schedule.assign(write_schedule, write_schedule + write_schedule_size);
  if (std::all_of(setup.write_schedule.begin(), setup.write_schedule.end(),
                  [](std::uint8_t entry) { return entry == 0; })) {
    setup.write_schedule.clear();  // calls that are always interrupted would never end
  }
  const char* const input = reinterpret_cast<const char*>(write_schedule + write_schedule_size);
  setup.input.assign(input, reinterpret_cast<const char*>(data + size));
  for (std::size_t at = 0, read = 0; at < setup.input.size(); ++read) {
    const std::size_t left = setup.input.size() - at;
    const std::size_t entry = read_schedule_size == 0 ? 0 : read_schedule[read % read_schedule_size];
    const std::size_t piece = entry == 0 ? left : std::min(entry, left);
    setup.input_pieces.push_back(setup.input.substr(at, piece));
    at += piece;
  }
  return setup;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "run_program_fuzz: %s\n", what);
  std::abort();
}

// --- The system write calls on standard output, while a run's writes pass
// through the platform's write loop: each takes what the write schedule says,
// or fails where the setup asks, and what it takes is kept here.

struct SystemWrites {
  std::vector<std::uint8_t> schedule;  // empty: every call takes everything
  std::size_t next_entry = 0;
  int calls = 0;
  int failing_call = 0;
  int failing_errnum = 0;
  std::string taken;  // since the device last looked
};

SystemWrites* active_system_writes = nullptr;

}  // namespace

// The link wraps every call of write(); see CMakeLists.txt.
extern "C" ssize_t __real_write(int descriptor, const void* bytes, std::size_t size);

extern "C" ssize_t __wrap_write(int descriptor, const void* bytes, std::size_t size) {
  SystemWrites* const writes = active_system_writes;
  if (writes == nullptr || descriptor != STDOUT_FILENO) return __real_write(descriptor, bytes, size);
  if (++writes->calls == writes->failing_call) {
    if (writes->failing_errnum == 0) return 0;
    errno = writes->failing_errnum;
    return -1;
  }
  std::size_t taken = size;
  if (!writes->schedule.empty()) {
    const std::uint8_t entry = writes->schedule[writes->next_entry++ % writes->schedule.size()];
    if (entry == 0) {
      errno = EINTR;
      return -1;
    }
    taken = std::min<std::size_t>(size, entry);
  }
  writes->taken.append(static_cast<const char*>(bytes), taken);
  return static_cast<ssize_t>(taken);
}

namespace {

// --- The model.

struct ExpectedRun {
  std::vector<std::string> writes;  // each device write that succeeded, in order
  std::string partial;              // what the failing write put out before it failed
  // For each read made, the number of device writes that succeeded before it:
  // a prompt on a console goes out before the read, held output stays held.
  std::vector<std::size_t> writes_before_reads;
  int status = 0;
  std::string message;  // of the error report
};

// A line as the rules make it from its bytes (the line feed not included).
std::string ApplyLineRules(std::string_view bytes) {
  std::string line;
  for (const char byte : bytes) {
    if (byte == 26) break;  // the rest, up to the line feed, is discarded
    if (byte != '\r') line.push_back(byte);
  }
  return line;
}

std::string MessageFor(std::uint32_t code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default:
      return "I/O error " + std::to_string(code);
  }
}

struct ModelFailure {
  std::uint32_t code;
};

class ModelRun {
 public:
  explicit ModelRun(const RunSetup& setup) : setup_(setup) {}

  ExpectedRun Run() {
    const std::vector<std::string> lines = SplitLines();
    std::string first = ApplyLineRules(lines[0]);
    std::string second = ApplyLineRules(lines[1]);
    const std::size_t n = std::max(first.size(), second.size());
    first.resize(n, '-');
    second.resize(n, '-');
    core::RunState searched;
    searched.FirstSequence = first;
    searched.SecondSequence = second;
    alignment::SearchArrangementsLiteral(searched);
    try {
      Operation(std::string(kFirstPrompt));
      ReadLine(0);
      Operation("\r\n");
      Operation(std::string(kSecondPrompt));
      ReadLine(1);
      Operation("\r\n");
      for (const std::string& line :
           ExpectedReportLines(first, second, searched.BestArrangement, std::to_string(searched.BestScore))) {
        Operation(line + "\r\n");
      }
      ReadLine(2);
      if (!held_.empty()) DeviceWrite(held_);
    } catch (const ModelFailure& failure) {
      expected_.status = 1;
      expected_.message = MessageFor(failure.code);
    }
    return expected_;
  }

  // The two sequences are within reach of the literal search.
  bool SequencesFit() const {
    const std::vector<std::string> lines = SplitLines();
    return ApplyLineRules(lines[0]).size() <= kLongest && ApplyLineRules(lines[1]).size() <= kLongest;
  }

 private:
  // The bytes of the three lines the program reads, line feeds not included.
  std::vector<std::string> SplitLines() const {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (int line = 0; line < 3; ++line) {
      const std::size_t line_feed = setup_.input.find('\n', at);
      const std::size_t end = line_feed == std::string::npos ? setup_.input.size() : line_feed;
      lines.push_back(setup_.input.substr(at, end - at));
      at = line_feed == std::string::npos ? end : end + 1;
    }
    return lines;
  }

  // The reads made by the time line `index` (from 0) has been read.
  int ReadsThroughLine(int index) const {
    std::size_t line_end = 0;
    for (int line = 0; line <= index; ++line) {
      const std::size_t line_feed = setup_.input.find('\n', line_end);
      if (line_feed == std::string::npos) return static_cast<int>(setup_.input_pieces.size()) + 1;
      line_end = line_feed + 1;
    }
    int reads = 0;
    for (std::size_t served = 0; served < line_end; ++reads) served += setup_.input_pieces[reads].size();
    return reads;
  }

  void ReadLine(int index) {
    const bool fails =
        setup_.failure == FailureKind::Read && setup_.failure_number <= ReadsThroughLine(index);
    const std::size_t reads = fails ? setup_.failure_number : ReadsThroughLine(index);
    expected_.writes_before_reads.resize(reads, expected_.writes.size());
    if (fails) {
      if (!held_.empty()) DeviceWrite(held_);
      throw ModelFailure{setup_.code};
    }
  }

  // One write operation: on a character device its text goes out before it
  // ends, in blocks of 128 bytes; otherwise it waits for 128 bytes to fill.
  void Operation(const std::string& text) {
    if (!output_opened_) {
      output_opened_ = true;
      if (setup_.output_kind_unknown) throw ModelFailure{105};
    }
    held_ += text;
    while (held_.size() >= 128 || (setup_.character_device && !held_.empty())) {
      const std::string block = held_.substr(0, 128);
      held_.erase(0, block.size());
      DeviceWrite(block);
    }
  }

  void DeviceWrite(const std::string& block) {
    if (setup_.through_write_loop) {
      SystemWriteCalls(block);
    } else if (setup_.failure == FailureKind::Write && ++device_writes_ == setup_.failure_number) {
      throw ModelFailure{setup_.code};
    }
    expected_.writes.push_back(block);
  }

  // The write loop goes on after short and interrupted calls until the block
  // is out or a call fails.
  void SystemWriteCalls(const std::string& block) {
    std::size_t out = 0;
    while (out < block.size()) {
      if (setup_.failure == FailureKind::Write && ++system_write_calls_ == setup_.failure_number) {
        expected_.partial = block.substr(0, out);
        throw ModelFailure{setup_.code};
      }
      const std::vector<std::uint8_t>& schedule = setup_.write_schedule;
      if (schedule.empty()) {
        out = block.size();
        continue;
      }
      // An entry of 0 is an interrupted call, which moves nothing.
      const std::size_t entry = schedule[next_entry_++ % schedule.size()];
      out += std::min(entry, block.size() - out);
    }
  }

  const RunSetup& setup_;
  ExpectedRun expected_;
  bool output_opened_ = false;
  std::string held_;
  int device_writes_ = 0;
  int system_write_calls_ = 0;
  std::size_t next_entry_ = 0;
};

// --- The device the program runs on.

class FuzzedDevice final : public console::ConsoleDevice {
 public:
  explicit FuzzedDevice(const RunSetup& setup) : through_write_loop_(setup.through_write_loop) {
    memory.input_pieces = setup.input_pieces;
    memory.output_kind =
        setup.character_device ? platform::OutputKind::CharacterDevice : platform::OutputKind::FileOrPipe;
    if (setup.output_kind_unknown) memory.output_kind_error = platform::error_code::kOutputUnavailable;
    memory.failure_code = setup.code;
    if (setup.failure == FailureKind::Read) memory.failing_read = setup.failure_number;
    if (setup.failure == FailureKind::Write && !through_write_loop_)
      memory.failing_write = setup.failure_number;
    system_writes_.schedule = setup.write_schedule;
    if (setup.failure == FailureKind::Write && through_write_loop_) {
      system_writes_.failing_call = setup.failure_number;
      system_writes_.failing_errnum = setup.system_errnum;
    }
  }

  platform::Transfer ReadInput(char* buffer, std::size_t capacity) override {
    // The model takes each piece to be served whole.
    if (capacity < kLongestInput) Fail("a read asks for less than a whole fuzz input");
    writes_before_reads.push_back(memory.writes.size());
    return memory.ReadInput(buffer, capacity);
  }

  platform::Transfer WriteOutput(const char* bytes, std::size_t size) override {
    if (!through_write_loop_) return memory.WriteOutput(bytes, size);
    system_writes_.taken.clear();
    active_system_writes = &system_writes_;
    const platform::Transfer written = platform::WriteStandardOutput(bytes, size);
    active_system_writes = nullptr;
    const std::string& taken = system_writes_.taken;
    if (written.bytes != taken.size()) Fail("the write loop miscounts what went out");
    if (std::string_view(bytes, taken.size()) != taken) Fail("the write loop sends bytes out of order");
    if (written.error == 0) {
      if (taken.size() != size) Fail("the write loop stops short without an error");
      memory.writes.push_back(taken);
    } else {
      partial = taken;
    }
    return written;
  }

  platform::OutputKindQuery QueryOutputKind() override {
    ++queries;
    return memory.QueryOutputKind();
  }
  void WriteErrorReport(std::string_view text) override { memory.WriteErrorReport(text); }
  std::string_view ModuleFileName() override { return memory.ModuleFileName(); }
  std::uintptr_t LoadAddress() override { return memory.LoadAddress(); }

  static constexpr std::size_t kLongestInput = 4096;  // well above -max_len

  MemoryDevice memory;  // input, and output when writes do not pass through the write loop
  std::string partial;  // what a failing write loop put out before it failed
  std::vector<std::size_t> writes_before_reads;
  int queries = 0;

 private:
  bool through_write_loop_;
  SystemWrites system_writes_;
};

// The message of an EInOutError report from the memory device's module, or
// nothing when the report is not one.
std::optional<std::string> ReportedMessage(const std::string& report) {
  const std::optional<ParsedErrorReport> parsed = ParseErrorReport(report);
  if (!parsed || parsed->class_name != "EInOutError" || parsed->module != "alinhamento") return std::nullopt;
  return parsed->message;
}

std::string Printable(std::string_view bytes) {
  std::string text = "\"";
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 32 && value < 127 && byte != '"' && byte != '\\') {
      text.push_back(byte);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", value);
      text += escape;
    }
  }
  return text + "\"";
}

void PrintWrites(const char* whose, const std::vector<std::string>& writes, const std::string& partial) {
  std::fprintf(stderr, "%s writes:\n", whose);
  for (const std::string& write : writes) std::fprintf(stderr, "  %s\n", Printable(write).c_str());
  std::fprintf(stderr, "  and before failing %s\n", Printable(partial).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs the model cannot serve are skipped.
  const std::optional<RunSetup> setup = DecodeSetup(data, size);
  if (!setup || setup->input.size() > FuzzedDevice::kLongestInput) return 0;
  ModelRun model(*setup);
  if (!model.SequencesFit()) return 0;
  const ExpectedRun expected = model.Run();

  FuzzedDevice device(*setup);
  // The searches here take microseconds: the progress line never shows.
  FakeProgressTerminal terminal;
  const int status = console::RunProgram(device, terminal);

  if (device.memory.writes != expected.writes || device.partial != expected.partial) {
    PrintWrites("expected", expected.writes, expected.partial);
    PrintWrites("actual", device.memory.writes, device.partial);
    Fail("the writes differ from the model's");
  }
  if (device.writes_before_reads != expected.writes_before_reads) {
    std::fprintf(stderr, "expected %zu reads, made %zu\n", expected.writes_before_reads.size(),
                 device.writes_before_reads.size());
    Fail("the reads, or the writes made before them, differ from the model's");
  }
  if (device.queries != 1) Fail("the output kind is not asked exactly once");
  if (status != expected.status) Fail("the exit status differs from the model's");
  if (expected.status == 0) {
    if (!device.memory.error_report.empty()) Fail("a normal run wrote an error report");
  } else if (ReportedMessage(device.memory.error_report) != expected.message + ".") {
    std::fprintf(stderr, "expected message %s, report %s\n", Printable(expected.message).c_str(),
                 Printable(device.memory.error_report).c_str());
    Fail("the error report differs from the model's");
  }
  return 0;
}
