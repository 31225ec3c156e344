// The page: a terminal in which the program runs as in a console. The program
// runs in a worker made from its code, which this page holds (programSource),
// so that the page needs no server and no other file. Like a terminal's
// driver, the page echoes what is typed, lets Backspace take back a character
// of the line being typed, and hands the program each line on Enter; Ctrl-D
// on an empty line ends the input. When the program has ended, Enter starts
// it again, as does the button.
"use strict";

(function () {
  const terminal = new Terminal({ convertEol: false, scrollback: 5000, fontSize: 15 });
  const fit = new FitAddon.FitAddon();
  terminal.loadAddon(fit);
  terminal.open(document.getElementById("terminal"));
  fit.fit();

  const encoder = new TextEncoder();
  const programUrl = URL.createObjectURL(
    new Blob([`self.programName = ${JSON.stringify(pageName())};\n`, programSource], { type: "text/javascript" }),
  );
  let worker = null;
  let line = []; // the characters typed since the last Enter
  let running = false;

  // The page's own file name, which the error report names as the program's.
  function pageName() {
    const name = decodeURIComponent(location.pathname.split("/").pop());
    return name || "alinhamento.html";
  }

  // The terminal's size goes to the program, and to the page's element for
  // whoever reads the screen.
  function sendScreen() {
    document.body.dataset.columns = terminal.cols;
    document.body.dataset.rows = terminal.rows;
    if (worker) worker.postMessage({ type: "screen", columns: terminal.cols, rows: terminal.rows });
  }

  function start() {
    if (worker) worker.terminate();
    terminal.reset();
    line = [];
    worker = new Worker(programUrl);
    running = true;
    document.body.dataset.state = "running";
    sendScreen();
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === "write") {
        terminal.write(message.bytes);
      } else if (message.type === "exit" && running) {
        running = false;
        terminal.write("\r\n\x1b[2m[Fim. Tecle Enter para recomeçar.]\x1b[0m");
        // Set once the terminal has drawn the lines written before.
        terminal.write("", () => (document.body.dataset.state = "ended"));
      }
    };
    worker.onerror = (event) => {
      running = false;
      terminal.write(`\r\n[${event.message}]\r\n`);
      document.body.dataset.state = "ended";
    };
  }

  function sendLine(text) {
    worker.postMessage({ type: "input", bytes: encoder.encode(text) });
  }

  // What is typed or pasted, one character at a time: a pasted text with
  // several lines is several lines typed.
  terminal.onData((data) => {
    if (!running) {
      if (data === "\r") start();
      return;
    }
    let echo = "";
    let previous = "";
    for (const character of data) {
      const lineEnd = character === "\r" || (character === "\n" && previous !== "\r");
      previous = character;
      if (character === "\n" && !lineEnd) continue;
      if (lineEnd) {
        echo += "\r\n";
        sendLine(line.join("") + "\n");
        line = [];
      } else if (character === "\x7f" || character === "\b") {
        if (line.length > 0) {
          line.pop();
          echo += "\b \b";
        }
      } else if (character === "\x04") {
        if (line.length === 0) worker.postMessage({ type: "input", bytes: null });
      } else if (character >= " ") {
        line.push(character);
        echo += character;
      }
    }
    if (echo) terminal.write(echo);
  });

  window.addEventListener("resize", () => {
    fit.fit();
    sendScreen();
  });
  document.getElementById("restart").addEventListener("click", () => {
    start();
    terminal.focus();
  });

  start();
  terminal.focus();
})();
