// The platform's read and write loops over system calls that a table of
// cases scripts: the link wraps read(), write() and poll() (see
// CMakeLists.txt), so the loops meet interrupted, short, empty and failing
// calls on descriptors 0 and 1 while every other descriptor is left to the
// system.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// One scripted system call: how many bytes it moves, or -1 and its errno.
struct Call {
  ssize_t result;
  int errnum = 0;
};

struct Script {
  std::vector<Call> calls;
  std::size_t next = 0;
  std::string moved;        // the bytes the calls moved, in order
  std::vector<Call> polls;  // the waits of poll() on a stream that said it was not ready
  std::size_t next_poll = 0;
  std::vector<pollfd> polled;  // what each poll() was asked to wait for
};

Script* active_script = nullptr;

// The next scripted call, on the bytes at `bytes`: what it moves is noted.
ssize_t Scripted(void* bytes, std::size_t size, bool reading) {
  if (active_script->next == active_script->calls.size()) {
    ADD_FAILURE() << "more system calls than the script has";
    errno = EIO;
    return -1;
  }
  const Call call = active_script->calls[active_script->next++];
  if (call.result < 0) {
    errno = call.errnum;
    return -1;
  }
  const auto moved =
      static_cast<std::size_t>(call.result) < size ? static_cast<std::size_t>(call.result) : size;
  if (reading) {
    std::memset(bytes, 'r', moved);
    active_script->moved.append(moved, 'r');
  } else {
    active_script->moved.append(static_cast<const char*>(bytes), moved);
  }
  return static_cast<ssize_t>(moved);
}

}  // namespace

extern "C" ssize_t __real_write(int descriptor, const void* bytes, std::size_t size);
extern "C" ssize_t __real_read(int descriptor, void* bytes, std::size_t size);

extern "C" ssize_t __wrap_write(int descriptor, const void* bytes, std::size_t size) {
  if (active_script == nullptr || descriptor != STDOUT_FILENO) return __real_write(descriptor, bytes, size);
  return Scripted(const_cast<void*>(bytes), size, false);
}

extern "C" ssize_t __wrap_read(int descriptor, void* bytes, std::size_t size) {
  if (active_script == nullptr || descriptor != STDIN_FILENO) return __real_read(descriptor, bytes, size);
  return Scripted(bytes, size, true);
}

extern "C" int __real_poll(pollfd* descriptors, nfds_t count, int timeout);

// A scripted poll() says that the one stream it waits for is ready, or
// fails.
extern "C" int __wrap_poll(pollfd* descriptors, nfds_t count, int timeout) {
  if (active_script == nullptr || count != 1 || descriptors[0].fd > STDOUT_FILENO) {
    return __real_poll(descriptors, count, timeout);
  }
  EXPECT_EQ(timeout, -1) << "a wait with a time limit";
  active_script->polled.push_back(descriptors[0]);
  if (active_script->next_poll == active_script->polls.size()) {
    ADD_FAILURE() << "more waits than the script has";
    errno = EINVAL;
    return -1;
  }
  const Call call = active_script->polls[active_script->next_poll++];
  if (call.result < 0) {
    errno = call.errnum;
    return -1;
  }
  descriptors[0].revents = descriptors[0].events;
  return 1;
}

namespace {

using platform::Transfer;
namespace code = platform::error_code;

struct LoopCase {
  const char* name;
  std::vector<Call> calls;
  std::size_t expected_bytes;
  std::uint32_t expected_error;
};

// Runs `transfer` under `calls`, and checks that every scripted call was made.
template <typename Operation>
Transfer RunScripted(const std::vector<Call>& calls, Script& script, Operation transfer) {
  script.calls = calls;
  active_script = &script;
  const Transfer result = transfer();
  active_script = nullptr;
  EXPECT_EQ(script.next, calls.size()) << "scripted calls left unmade";
  return result;
}

class WriteLoop : public testing::TestWithParam<LoopCase> {};

TEST_P(WriteLoop, GoesOnAfterInterruptedAndShortCallsAndTranslatesFailures) {
  const std::string bytes = "0123456789";
  Script script;
  const Transfer written = RunScripted(
      GetParam().calls, script, [&] { return platform::WriteStandardOutput(bytes.data(), bytes.size()); });
  EXPECT_EQ(written.bytes, GetParam().expected_bytes);
  EXPECT_EQ(written.error, GetParam().expected_error);
  // What went out is the start of the bytes, each sent once, in order.
  EXPECT_EQ(script.moved, bytes.substr(0, GetParam().expected_bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, WriteLoop,
    testing::Values(LoopCase{"AllAtOnce", {{10}}, 10, 0},
                    LoopCase{"InterruptedThenAll", {{-1, EINTR}, {-1, EINTR}, {10}}, 10, 0},
                    LoopCase{"ShortCallsContinueWhereTheyStopped", {{3}, {1}, {-1, EINTR}, {6}}, 10, 0},
                    LoopCase{"ACallThatMovesNothingIsADeviceError", {{4}, {0}}, 4, code::kDeviceIoError},
                    LoopCase{"PermissionIsAccessDenied", {{-1, EPERM}}, 0, code::kAccessDenied},
                    LoopCase{"AccessIsAccessDenied", {{-1, EACCES}}, 0, code::kAccessDenied},
                    LoopCase{"NoSpaceIsDiskFull", {{2}, {-1, ENOSPC}}, 2, code::kDiskFull},
                    LoopCase{"ABadDescriptorIsUnavailableOutput", {{-1, EBADF}}, 0, code::kOutputUnavailable},
                    LoopCase{"AnInputOutputErrorIsADeviceError", {{-1, EIO}}, 0, code::kDeviceIoError},
                    LoopCase{"NetworkNumbersTakeTheirWindowsCodes", {{-1, ENETDOWN}}, 0, code::kNetworkDown},
                    LoopCase{"OtherErrorsKeepTheirNumbers", {{5}, {-1, EPIPE}}, 5, EPIPE}),
    [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// Every errno that the reports translate, listed here apart from the
// platform's own table so that an entry lost there shows: the number and the
// code it must come back as.
struct Translation {
  const char* name;
  int errnum;
  std::uint32_t code;
};

constexpr Translation kEveryTranslation[] = {
    {"ENOENT", ENOENT, code::kFileNotFound},
    {"EMFILE", EMFILE, code::kTooManyOpenFiles},
    {"ENFILE", ENFILE, code::kTooManyOpenFiles},
    {"EACCES", EACCES, code::kAccessDenied},
    {"EPERM", EPERM, code::kAccessDenied},
    {"ENOSPC", ENOSPC, code::kDiskFull},
    {"ESRCH", ESRCH, code::kDeviceIoError},
    {"EIO", EIO, code::kDeviceIoError},
    {"ENETDOWN", ENETDOWN, code::kNetworkDown},
    {"ENETUNREACH", ENETUNREACH, code::kNetworkUnreachable},
    {"ECONNRESET", ECONNRESET, code::kConnectionReset},
    {"ENOBUFS", ENOBUFS, code::kNoBufferSpace},
    {"EISCONN", EISCONN, code::kAlreadyConnected},
};

class ErrnoTranslation : public testing::TestWithParam<Translation> {};

TEST_P(ErrnoTranslation, AFailedWriteAndAFailedReadReportTheCodeOfTheCondition) {
  const std::vector<Call> failing = {{-1, GetParam().errnum}};
  const std::string bytes = "0123456789";
  Script write_script;
  const Transfer written = RunScripted(
      failing, write_script, [&] { return platform::WriteStandardOutput(bytes.data(), bytes.size()); });
  EXPECT_EQ(written.error, GetParam().code);
  char buffer[16];
  Script read_script;
  const Transfer got =
      RunScripted(failing, read_script, [&] { return platform::ReadStandardInput(buffer, sizeof buffer); });
  EXPECT_EQ(got.error, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Table, ErrnoTranslation, testing::ValuesIn(kEveryTranslation),
                         [](const testing::TestParamInfo<Translation>& info) {
                           return std::string(info.param.name);
                         });

class ReadLoop : public testing::TestWithParam<LoopCase> {};

TEST_P(ReadLoop, RetriesInterruptedCallsAndTranslatesFailures) {
  char buffer[16];
  Script script;
  const Transfer got = RunScripted(GetParam().calls, script,
                                   [&] { return platform::ReadStandardInput(buffer, sizeof buffer); });
  EXPECT_EQ(got.bytes, GetParam().expected_bytes);
  EXPECT_EQ(got.error, GetParam().expected_error);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ReadLoop,
    testing::Values(LoopCase{"WhatOneCallGives", {{5}}, 5, 0},
                    LoopCase{"InterruptedThenSome", {{-1, EINTR}, {-1, EINTR}, {7}}, 7, 0},
                    LoopCase{"NothingIsTheEndOfTheData", {{0}}, 0, 0},
                    LoopCase{"ABadDescriptorIsUnavailableInput", {{-1, EBADF}}, 0, code::kInputUnavailable},
                    LoopCase{"PermissionIsAccessDenied", {{-1, EPERM}}, 0, code::kAccessDenied},
                    LoopCase{"ADirectoryKeepsItsNumber", {{-1, EISDIR}}, 0, EISDIR}),
    [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

struct WaitCase {
  const char* name;
  bool reading;
  std::vector<Call> calls;
  std::vector<Call> polls;
  std::size_t expected_bytes;
  std::uint32_t expected_error;
};

class WaitOnANonBlockingStream : public testing::TestWithParam<WaitCase> {};

TEST_P(WaitOnANonBlockingStream, GoesOnAfterInterruptedWaitsAndReportsAFailedOne) {
  const std::string bytes = "0123456789";
  char buffer[16];
  Script script;
  script.polls = GetParam().polls;
  const Transfer moved = RunScripted(GetParam().calls, script, [&] {
    return GetParam().reading ? platform::ReadStandardInput(buffer, sizeof buffer)
                              : platform::WriteStandardOutput(bytes.data(), bytes.size());
  });
  EXPECT_EQ(moved.bytes, GetParam().expected_bytes);
  EXPECT_EQ(moved.error, GetParam().expected_error);
  EXPECT_EQ(script.next_poll, script.polls.size()) << "scripted waits left unmade";
  // Each wait was for the stream that was not ready, in the direction of
  // the transfer.
  for (const pollfd& polled : script.polled) {
    EXPECT_EQ(polled.fd, GetParam().reading ? STDIN_FILENO : STDOUT_FILENO);
    EXPECT_EQ(polled.events, GetParam().reading ? POLLIN : POLLOUT);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, WaitOnANonBlockingStream,
    testing::Values(
        WaitCase{"AWriteWaitsThroughInterruptions",
                 false,
                 {{-1, EAGAIN}, {10}},
                 {{-1, EINTR}, {-1, EINTR}, {1}},
                 10,
                 0},
        WaitCase{"AWriteGoesOnWhereItStopped", false, {{4}, {-1, EWOULDBLOCK}, {6}}, {{1}}, 10, 0},
        WaitCase{"AFailedWaitEndsAWriteWithItsError", false, {{3}, {-1, EAGAIN}}, {{-1, ENOMEM}}, 3, ENOMEM},
        WaitCase{"AReadWaitsThroughInterruptions", true, {{-1, EAGAIN}, {5}}, {{-1, EINTR}, {1}}, 5, 0},
        WaitCase{"AFailedWaitEndsAReadWithItsError", true, {{-1, EAGAIN}}, {{-1, EINVAL}}, 0, EINVAL}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

}  // namespace
