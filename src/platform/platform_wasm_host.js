// The host of the WebAssembly build under Node.js: the process's standard
// streams, read and written with blocking calls as the Linux build makes them.
// A page that runs the program gives Module.host before it loads, and this
// one is then left out.
if (!Module["host"] && typeof process === "object" && process.versions && process.versions.node) {
  Module["host"] = (function () {
    const fs = require("fs");
    const os = require("os");
    const path = require("path");
    // Waits the given milliseconds without letting anything else run.
    const pause = new Int32Array(new SharedArrayBuffer(4));
    const wait = (milliseconds) => Atomics.wait(pause, 0, 0, milliseconds);
    // The system's number of an error of Node's.
    const errorNumber = (error) => os.constants.errno[error.code] || (error.errno < 0 ? -error.errno : 5);

    // Repeats `transfer` while the stream is not ready (left non-blocking by
    // whoever opened it) or the call was interrupted; its result, or the error's
    // number negated.
    const retried = (transfer) => {
      for (;;) {
        try {
          return transfer();
        } catch (error) {
          if (error.code === "EINTR") continue;
          if (error.code !== "EAGAIN" && error.code !== "EWOULDBLOCK") return -errorNumber(error);
          wait(5);
        }
      }
    };

    // A limit on the file's size and a closed pipe are failed writes to report,
    // not reasons to end the process.
    process.on("SIGXFSZ", () => {});
    process.on("SIGPIPE", () => {});

    const input = Buffer.alloc(65536);
    return {
      programName: () => path.basename(process.argv[1] || "alinhamento"),
      read(capacity) {
        const got = retried(() => fs.readSync(0, input, 0, Math.min(capacity, input.length), null));
        return got < 0 ? { error: -got } : { bytes: input.subarray(0, got) };
      },
      write: (descriptor, bytes) => retried(() => fs.writeSync(descriptor, bytes, 0, bytes.length)),
      outputIsCharacterDevice() {
        try {
          return fs.fstatSync(1).isCharacterDevice() ? 1 : 0;
        } catch (error) {
          return -errorNumber(error);
        }
      },
      errorIsForegroundConsole() {
        // A terminal that names itself dumb, or nothing, can be sent no
        // cursor control.
        const terminalName = process.env.TERM;
        if (!terminalName || terminalName === "dumb" || !require("tty").isatty(2)) return false;
        // Node.js cannot ask the terminal for its foreground process group;
        // Linux tells it of the controlling terminal. Standard error is shown
        // when it is that terminal and this process is in that group.
        // Elsewhere any terminal counts as shown.
        let fields;
        try {
          const stat = fs.readFileSync("/proc/self/stat", "latin1");
          fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        } catch (error) {
          return true;
        }
        const [processGroup, terminal, foregroundGroup] = [fields[2], fields[4], fields[5]];
        return Number(terminal) === fs.fstatSync(2).rdev && foregroundGroup === processGroup;
      },
      // Node.js cannot ask the terminal how much typed input waits unread.
      typedBytes: () => 0,
      errorScreen() {
        // Asked of the terminal at each call: the stream's own figures change
        // only when the event loop runs, and it does not run during a search.
        const size = [0, 0];
        const handle = require("tty").isatty(2) && process.stderr._handle;
        if (!handle || !handle.getWindowSize || handle.getWindowSize(size) !== 0) return null;
        return { columns: size[0], rows: size[1] };
      },
    };
  })();
}
