// Put ahead of the C library (LD_PRELOAD) in the program under test: numbers
// the heap allocations made once it is loaded, from 1, and fails the one that
// ALINHAMENTO_FAILING_ALLOCATION names, as a heap with nothing left would.
// With ALINHAMENTO_ALLOCATION_TRACE_FD, it writes one line for each allocation
// to that descriptor: its number, its size, and the return addresses on the
// stack that lie in the executable, innermost first, as offsets from where
// the executable was loaded (the addresses its symbol table gives), all in
// hexadecimal. The program has one thread.
#include <link.h>
#include <unistd.h>
#include <unwind.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

bool counting = false;
bool inside = false;  // set while an allocation is noted, which may allocate itself
unsigned long allocations = 0;
unsigned long failing = 0;
int trace_descriptor = -1;

// Where the executable was loaded, and the extent of its code.
std::uintptr_t executable_base = 0;
std::uintptr_t code_begin = 0;
std::uintptr_t code_end = 0;

int NoteExecutable(dl_phdr_info* info, std::size_t, void*) {
  // The executable is listed first.
  executable_base = info->dlpi_addr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    code_begin = info->dlpi_addr + segment.p_vaddr;
    code_end = code_begin + segment.p_memsz;
  }
  return 1;
}

unsigned long Number(const char* text) { return text == nullptr ? 0 : std::strtoul(text, nullptr, 10); }

__attribute__((constructor)) void Start() {
  failing = Number(std::getenv("ALINHAMENTO_FAILING_ALLOCATION"));
  if (const char* descriptor = std::getenv("ALINHAMENTO_ALLOCATION_TRACE_FD")) {
    trace_descriptor = static_cast<int>(Number(descriptor));
  }
  dl_iterate_phdr(&NoteExecutable, nullptr);
  counting = true;
}

// A line of the trace, held in place: noting an allocation must not allocate.
struct TraceLine {
  char text[4096];
  std::size_t size = 0;

  void Hex(std::uintptr_t value) {
    char digits[2 * sizeof value];
    std::size_t count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value % 16];
      value /= 16;
    } while (value != 0);
    if (size + count + 2 > sizeof text) return;
    if (size != 0) text[size++] = ' ';
    while (count != 0) text[size++] = digits[--count];
  }
};

_Unwind_Reason_Code NoteFrame(_Unwind_Context* context, void* line) {
  // The return address less one lies in the calling function.
  const std::uintptr_t address = _Unwind_GetIP(context) - 1;
  if (address >= code_begin && address < code_end)
    static_cast<TraceLine*>(line)->Hex(address - executable_base);
  return _URC_NO_REASON;
}

void Trace(unsigned long number, std::size_t size) {
  TraceLine line;
  line.Hex(number);
  line.Hex(size);
  _Unwind_Backtrace(&NoteFrame, &line);
  line.text[line.size++] = '\n';
  for (std::size_t written = 0; written < line.size;) {
    const ssize_t moved = ::write(trace_descriptor, line.text + written, line.size - written);
    if (moved <= 0 && errno != EINTR) return;
    if (moved > 0) written += static_cast<std::size_t>(moved);
  }
}

// Numbers one allocation of `size` bytes; whether it is the one to fail.
bool Fails(std::size_t size) {
  if (!counting || inside) return false;
  inside = true;
  const unsigned long number = ++allocations;
  if (trace_descriptor >= 0) Trace(number, size);
  inside = false;
  if (number != failing) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return Fails(size) ? nullptr : __libc_malloc(size); }

void* calloc(std::size_t count, std::size_t size) {
  return Fails(count * size) ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) { return Fails(size) ? nullptr : __libc_realloc(block, size); }

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return Fails(size) ? nullptr : __libc_memalign(alignment, size);
}
}  // extern "C"
