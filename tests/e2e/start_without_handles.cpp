// Starts a program with some of its standard handles missing, as a parent
// that gives it none leaves them, and ends with its exit status:
//   start_without_handles <missing> <program>
// where <missing> names the handles the program gets none of, by the letters
// i (input), o (output) and e (error); it gets this launcher's own in place
// of the others.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HANDLE HandleUnlessMissing(const std::string& missing, char letter, DWORD which) {
  return missing.find(letter) == std::string::npos ? ::GetStdHandle(which) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: start_without_handles <missing: i, o, e> <program>\n");
    return 2;
  }
  const std::string missing = argv[1];
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = HandleUnlessMissing(missing, 'i', STD_INPUT_HANDLE);
  startup.hStdOutput = HandleUnlessMissing(missing, 'o', STD_OUTPUT_HANDLE);
  startup.hStdError = HandleUnlessMissing(missing, 'e', STD_ERROR_HANDLE);
  std::string command_line = std::string("\"") + argv[2] + "\"";
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(argv[2], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
    std::fprintf(stderr, "start_without_handles: CreateProcess failed with error %lu\n", ::GetLastError());
    return 2;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 2;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
