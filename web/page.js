// The page: a terminal in which the program runs as in a console. The program
// runs in a worker made from its code, which this page holds (programSource),
// so that the page needs no server and no other file. Like a console, the
// page echoes what is typed, lets the line being typed be edited, and hands
// the program each line on Enter; Ctrl-D on an empty line ends the input. A
// file opened from the bar is the program's standard input instead, as with
// `alinhamento < file`, and what the program wrote to its standard output can
// be saved. When the program has ended, Enter starts it again, as does the
// button.
//
// The page compiles the program's module once and hands it to every worker
// that runs the program. While the program waits for the lines to be typed,
// the page runs it on small pairs in workers of their own, whose output it
// drops: the browser first runs the search's code unoptimised and optimises it
// once it has run a while, and the optimised code is the module's, so the
// search on the typed lines runs optimised from its start.
"use strict";

(function () {
  // The fewest columns the terminal keeps, by a smaller font where the page
  // is narrow: the report's longest fixed line is 47 characters.
  const fewestColumns = 48;
  const largestFontSize = 15;
  // Longer lines of the program's output show their first part, then how
  // many characters more there are, so that a long sequence does not push
  // the report out of the rows the terminal keeps; saved, they are whole.
  const longestLineShown = 5000;
  // The echo of a longer line being typed or pasted shows its first part.
  const longestEchoShown = 1000;

  const terminal = new Terminal({
    convertEol: false,
    scrollback: 5000,
    fontSize: largestFontSize,
    screenReaderMode: true,
    allowProposedApi: true, // for the widths of its cells
  });
  CellWidths.useIn(terminal);
  const fit = new FitAddon.FitAddon();
  terminal.loadAddon(fit);
  const terminalElement = document.getElementById("terminal");
  terminal.open(terminalElement);

  const encoder = new TextEncoder();
  const programUrl = URL.createObjectURL(
    new Blob([`self.programName = ${JSON.stringify(pageName())};\n`, programSource], { type: "text/javascript" }),
  );
  // The program's module, compiled once for every run the page makes.
  const programBytes = Uint8Array.from(atob(programImage), (character) => character.charCodeAt(0));
  const programModule = WebAssembly.compile(programBytes);
  const hint = document.getElementById("hint");
  let worker = null;
  let warming = null; // the worker of the run on a small pair, while it lasts
  let running = false;
  let fromFile = false; // whether the run's input is a file, which takes no typing
  let linesSent = 0;
  let output = []; // what the program wrote to its standard output, chunk by chunk
  let shown = null; // the run's filter of long output lines
  let line = null; // the line being typed

  // The page's own file name, which the error report names as the program's.
  function pageName() {
    const name = decodeURIComponent(location.pathname.split("/").pop());
    return name || "alinhamento.html";
  }

  // The largest font up to largestFontSize that leaves fewestColumns.
  function fitTerminal() {
    let size = largestFontSize;
    terminal.options.fontSize = size;
    for (;;) {
      const proposed = fit.proposeDimensions();
      if (!proposed || proposed.cols >= fewestColumns || size <= 6) break;
      size = Math.max(6, Math.min(size - 0.5, Math.floor((size * proposed.cols) / fewestColumns)));
      terminal.options.fontSize = size;
    }
    fit.fit();
  }

  // The terminal's size goes to the program, and to the page's element for
  // whoever reads the screen.
  function sendScreen() {
    document.body.dataset.columns = terminal.cols;
    document.body.dataset.rows = terminal.rows;
    if (worker) worker.postMessage({ type: "screen", columns: terminal.cols, rows: terminal.rows });
  }

  // A worker that runs the program, given the compiled module.
  function programWorker() {
    const started = new Worker(programUrl);
    programModule.then(
      (module) => started.postMessage({ type: "program", module, image: programBytes }),
      (error) => started.postMessage({ type: "program", error }),
    );
    return started;
  }

  function showHint(text) {
    hint.textContent = text;
  }

  // The input of the runs that make the browser optimise the search: a pair of
  // random lines of each kind of alphabet the search has kernels for (four
  // letters, as DNA; twenty, as proteins), long enough for the sweeps to run
  // a while, short enough to take milliseconds.
  function warmUpInputs() {
    const length = 3000;
    let seed = 36;
    const letter = (alphabet) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return alphabet[Math.floor((seed / 2147483648) * alphabet.length)];
    };
    const line = (alphabet) => Array.from({ length }, () => letter(alphabet)).join("");
    return ["ACGT", "ACDEFGHIKLMNPQRSTVWY"].map((alphabet) =>
      encoder.encode(`${line(alphabet)}\n${line(alphabet)}\n\n`),
    );
  }

  // Runs the program on each warm-up input in turn, nothing of it shown; the
  // page's body tells when they are done.
  function warmUp(inputs) {
    stopWarmingUp();
    document.body.dataset.warmUp = "running";
    const next = (index) => {
      if (index === inputs.length) {
        warming = null;
        document.body.dataset.warmUp = "done";
        return;
      }
      const run = programWorker();
      const ended = () => {
        run.terminate();
        next(index + 1);
      };
      run.onmessage = (event) => event.data.type === "exit" && ended();
      run.onerror = ended;
      run.postMessage({ type: "file", bytes: inputs[index] });
      warming = run;
    };
    next(0);
  }

  function stopWarmingUp() {
    if (!warming) return;
    warming.terminate();
    warming = null;
    document.body.dataset.warmUp = "stopped";
  }

  // Starts the program anew; with `file`, the bytes of a file as its whole
  // standard input.
  function start(file) {
    if (worker) worker.terminate();
    if (line) line.abandon();
    terminal.reset();
    line = new LineEditor(terminal, longestEchoShown);
    shown = new LongLineFilter(longestLineShown);
    output = [];
    linesSent = 0;
    fromFile = Boolean(file);
    showHint("");
    worker = programWorker();
    // A file's run starts at once, with no typing to wait for.
    if (file) stopWarmingUp();
    else warmUp(warmUpInputs());
    running = true;
    document.body.dataset.state = "running";
    sendScreen();
    if (file) worker.postMessage({ type: "file", bytes: file }, [file.buffer]);
    worker.onmessage = (event) => take(event.data);
    worker.onerror = (event) => {
      running = false;
      terminal.write(`\r\n[${event.message}]\r\n`);
      document.body.dataset.state = "ended";
    };
  }

  // A message of the program's worker.
  function take(message) {
    if (message.type === "write") {
      if (message.descriptor === 1) output.push(message.bytes);
      terminal.write(shown.pass(message.bytes));
    } else if (message.type === "waiting") {
      // Every line sent has been read: after the second, the program waits
      // for the line that closes the report.
      if (linesSent >= 2 && !fromFile) showHint("O relatório está completo: tecle Enter para terminar.");
    } else if (message.type === "exit" && running) {
      running = false;
      showHint("");
      terminal.write(shown.pass(new Uint8Array(0), true));
      terminal.write("\r\n\x1b[2m[Fim. Tecle Enter para recomeçar.]\x1b[0m");
      // Set once the terminal has drawn the lines written before.
      terminal.write("", () => (document.body.dataset.state = "ended"));
    }
  }

  function sendLine(characters) {
    linesSent += 1;
    showHint("");
    worker.postMessage({ type: "input", bytes: encoder.encode(characters.join("") + "\n") });
  }

  function endInput() {
    worker.postMessage({ type: "input", bytes: null });
  }

  // The keys that edit the line, by the sequences the terminal sends for
  // them; any other sequence that starts with ESC is dropped.
  const editingKeys = {
    "\x1b[D": "left",
    "\x1bOD": "left",
    "\x1b[C": "right",
    "\x1bOC": "right",
    "\x1b[H": "home",
    "\x1bOH": "home",
    "\x1b[1~": "home",
    "\x1b[F": "end",
    "\x1bOF": "end",
    "\x1b[4~": "end",
    "\x1b[3~": "delete",
  };

  // What is typed, key by key (the terminal sends a key's whole sequence in
  // one piece).
  terminal.onData((data) => {
    if (!running) {
      if (data === "\r") start();
      return;
    }
    if (fromFile) return;
    if (data.startsWith("\x1b")) {
      const key = editingKeys[data];
      if (key) line.edit(key);
      return;
    }
    for (const character of data) {
      if (character === "\r") {
        sendLine(line.finish());
      } else if (character === "\x7f" || character === "\b") {
        line.edit("backspace");
      } else if (character === "\x04") {
        if (line.isEmpty()) endInput();
      } else if (character >= " " || character === "\t" || character === "\x1a") {
        line.insert([character]);
      }
    }
  });

  // A paste reaches the line as it is, each of its line ends (CR LF, LF or
  // CR) an Enter. Taken before the terminal's own handling, which would turn
  // some bytes into others.
  function paste(text) {
    if (!running || fromFile) return;
    const lines = text.split(/\r\n|\n|\r/);
    lines.forEach((pasted, index) => {
      line.insert(Array.from(pasted));
      if (index < lines.length - 1) sendLine(line.finish());
    });
  }
  terminalElement.addEventListener(
    "paste",
    (event) => {
      event.preventDefault();
      event.stopPropagation();
      paste(event.clipboardData.getData("text/plain"));
    },
    true,
  );

  // Shift+Tab leaves the terminal for the controls above it, as the browser
  // moves the focus back; Tab itself is a character of the line.
  terminal.attachCustomKeyEventHandler((event) => !(event.key === "Tab" && event.shiftKey));

  window.addEventListener("resize", () => {
    fitTerminal();
    sendScreen();
  });
  const fileInput = document.getElementById("file");
  document.querySelector('[data-action="open"]').addEventListener("click", () => fileInput.click());
  fileInput.addEventListener("change", async () => {
    const file = fileInput.files[0];
    if (!file) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    fileInput.value = "";
    start(bytes);
    terminal.focus();
  });
  document.querySelector('[data-action="save"]').addEventListener("click", () => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob(output, { type: "text/plain" }));
    link.download = "alinhamento-saida.txt";
    link.click();
    // The browser reads the address after the click has returned.
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  });
  document.querySelector('[data-action="restart"]').addEventListener("click", () => {
    start();
    terminal.focus();
  });

  fitTerminal();
  start();
  terminal.focus();
})();
