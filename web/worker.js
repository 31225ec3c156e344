// The program's host in the page's worker: what the program reads and writes
// goes to the page, which shows it on its terminal. The program reads the
// lines typed on the page, or the bytes of a file the page opened, which are
// then its whole input. The program's own code (alinhamento.js) follows this
// script in the worker and runs at once.
//
// The worker cannot wait for the page without giving up its turn, so a read
// with no line at hand returns a promise and the program is suspended until
// the page sends one. Each write of the progress line also lets the worker
// take in what the page sent meanwhile (a new size of the terminal), since a
// search keeps it busy for as long as it lasts.
//
// The program's module comes compiled from the page, which compiles it once
// for all its runs, so that the code the browser optimises while one run
// sweeps serves the runs after it.
//
// The report comes in hundreds of small writes to standard output: they are
// gathered and sent together, before the program reads, writes to standard
// error or ends, so that the page gets them in the order they were written
// with one message instead of one each.
"use strict";

var Module = (function () {
  const input = []; // lines received and not yet read, as byte arrays
  let inputEnded = false;
  let fromFile = false;
  let waitingReader = null; // the pending read's capacity and resolver
  let screen = { columns: 0, rows: 0 };
  let receiveProgram;
  // The compiled module and its image, once the page has sent them.
  const program = new Promise((resolve) => (receiveProgram = resolve));

  // Up to `capacity` bytes of what was received, or the end of the input.
  const take = (capacity) => {
    if (input.length === 0) return { bytes: new Uint8Array(0) };
    const first = input[0];
    if (first.length <= capacity) {
      input.shift();
      return { bytes: first };
    }
    input[0] = first.subarray(capacity);
    return { bytes: first.subarray(0, capacity) };
  };

  self.onmessage = (event) => {
    const message = event.data;
    if (message.type === "program") {
      receiveProgram(message);
    } else if (message.type === "screen") {
      screen = { columns: message.columns, rows: message.rows };
    } else if (message.type === "input" || message.type === "file") {
      if (message.bytes) input.push(message.bytes);
      // A file is the whole input, and no line of it was typed.
      if (!message.bytes || message.type === "file") inputEnded = true;
      fromFile = message.type === "file";
      if (waitingReader) {
        const reader = waitingReader;
        waitingReader = null;
        reader.resolve(take(reader.capacity));
      }
    }
  };

  // A turn given up and taken back, so that the messages already sent come in.
  const yieldTurn = () =>
    new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(null);
    });

  const gathered = { bytes: new Uint8Array(64 * 1024), length: 0 }; // standard output not sent yet

  const flush = () => {
    if (gathered.length === 0) return;
    self.postMessage({ type: "write", descriptor: 1, bytes: gathered.bytes.slice(0, gathered.length) });
    gathered.length = 0;
  };

  const post = (descriptor, bytes) => {
    flush();
    self.postMessage({ type: "write", descriptor, bytes: bytes.slice() });
  };

  const gather = (bytes) => {
    if (gathered.length + bytes.length > gathered.bytes.length) flush();
    if (bytes.length > gathered.bytes.length) {
      post(1, bytes);
      return;
    }
    gathered.bytes.set(bytes, gathered.length);
    gathered.length += bytes.length;
  };

  // A fault that ends the program's code at once (a trap) ends the run: what
  // the program wrote before it still goes to the page.
  self.addEventListener("error", flush);

  // A fault in the program's code after it was suspended surfaces here: the
  // run ends with what the fault says, as a crash would end a process.
  self.addEventListener("unhandledrejection", (event) => {
    const reason = event.reason;
    // The program's exit, from code resumed after a read: not a fault.
    if (reason && reason.name === "ExitStatus") {
      event.preventDefault();
      return;
    }
    post(2, new TextEncoder().encode(`\r\n${(reason && reason.stack) || reason}\r\n`.replace(/\n/g, "\r\n")));
    self.postMessage({ type: "exit", status: 1 });
  });

  return {
    host: {
      programName: () => self.programName,
      read(capacity) {
        flush();
        if (input.length > 0 || inputEnded) return take(capacity);
        // The page is told, so that it can say what the program waits for.
        self.postMessage({ type: "waiting" });
        return new Promise((resolve) => {
          waitingReader = { capacity, resolve };
        });
      },
      write(descriptor, bytes) {
        if (descriptor === 1) {
          gather(bytes);
          return bytes.length;
        }
        post(descriptor, bytes);
        if (descriptor !== 2) return bytes.length;
        return yieldTurn().then(() => bytes.length);
      },
      outputIsCharacterDevice: () => 1,
      errorIsForegroundConsole: () => true,
      errorScreen: () => screen,
      // What was typed ahead: complete lines, each echoed with its line end.
      typedBytes: () => (fromFile ? 0 : input.reduce((total, bytes) => total + bytes.length, 0)),
    },
    // The runtime instantiates the page's module where it would compile its
    // own copy. The code locations of the error report are found from the
    // module's image by the runtime's own converter (wasmOffsetConverter, in
    // the code that follows this script), as for a copy it compiles.
    instantiateWasm(imports, receiveInstance) {
      program
        .then((sent) => {
          if (sent.error) throw sent.error;
          wasmOffsetConverter = new WasmOffsetConverter(sent.image, sent.module);
          return WebAssembly.instantiate(sent.module, imports);
        })
        .then((instance) => receiveInstance(instance));
      return {};
    },
    // What the runtime itself has to say, should it fail.
    print: (text) => post(1, new TextEncoder().encode(text + "\r\n")),
    printErr: (text) => post(2, new TextEncoder().encode(text + "\r\n")),
    onExit: (status) => {
      flush();
      self.postMessage({ type: "exit", status });
    },
    onAbort: () => {
      flush();
      self.postMessage({ type: "exit", status: 1 });
    },
  };
})();
