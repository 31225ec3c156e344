/*
 * Prepares the process before any stream is used, then exits with RunProgram's result.
 */
#include "console/console_streams.h"
#include "console/run_program.h"
#include "console/search_progress.h"
#include "platform/platform.h"

int main() {
  platform::PrepareProcess();
  platform::ExitProcess(console::RunProgram(console::SystemDevice(), console::SystemProgressTerminal()));
}
