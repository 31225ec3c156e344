// The line being typed, as a console keeps it until Enter: its characters,
// the cursor among them, and their echo on the terminal, one cell a
// character (a control character shows as its symbol, from U+2400 on), so
// that the cursor's cell follows from its index. The echo of a line longer
// than `longestShown` characters shows the first of them and how many more
// there are; such a line is edited at its end only.
"use strict";

class LineEditor {
  constructor(terminal, longestShown) {
    this.terminal = terminal;
    this.longestShown = longestShown;
    this.characters = [];
    this.cursor = 0; // the index of the character before which typing inserts
    this.drawn = 0; // the cells on the terminal
    this.at = 0; // the cell the terminal's cursor is on
    // The first cell's column, taken once the terminal has shown all that
    // was written before the line began.
    this.startColumn = null;
    this.awaitingStart = false;
  }

  // Draws nothing more: the terminal is to show another run.
  abandon() {
    this.awaitingStart = false;
    this.startColumn = null;
  }

  isEmpty() {
    return this.characters.length === 0;
  }

  isCut() {
    return this.characters.length > this.longestShown;
  }

  // Inserts `characters` (an array of them) at the cursor.
  insert(characters) {
    if (characters.length === 0) return;
    const from = this.cursor;
    // Not by splice: a pasted line may have more characters than a call takes arguments.
    this.characters = this.characters.slice(0, from).concat(characters, this.characters.slice(from));
    this.cursor += characters.length;
    this.redraw(from);
  }

  // One of the keys that edit the line: "left", "right", "home", "end",
  // "backspace", "delete".
  edit(key) {
    const length = this.characters.length;
    if (this.isCut()) {
      if (key === "backspace") this.remove(length - 1);
      return;
    }
    if (key === "backspace" && this.cursor > 0) this.remove(this.cursor - 1);
    else if (key === "delete" && this.cursor < length) this.remove(this.cursor);
    else if (key === "left" || key === "right" || key === "home" || key === "end") this.move(key);
  }

  // The line's characters, the line's echo ended as a console ends it on
  // Enter; the editor is then empty, for the next line.
  finish() {
    const cells = this.cells();
    if (this.startColumn === null) {
      // Not drawn yet: the line as typed, then its end, as a console echoes it.
      if (cells.length > 0) this.terminal.write(cells.join("") + "\r\n");
      else this.terminal.write("\r\n");
    } else {
      // At the end of a row the cursor already stands at the start of the next.
      const end = this.moveTo(cells.length);
      this.terminal.write(end + (this.endsRow(cells.length) ? "\x1b[K" : "\r\n"));
    }
    const characters = this.characters;
    this.characters = [];
    this.cursor = this.drawn = this.at = 0;
    this.abandon();
    return characters;
  }

  remove(index) {
    this.characters.splice(index, 1);
    if (this.cursor > index) this.cursor -= 1;
    this.redraw(index);
  }

  move(key) {
    const targets = { left: this.cursor - 1, right: this.cursor + 1, home: 0, end: this.characters.length };
    this.cursor = Math.max(0, Math.min(this.characters.length, targets[key]));
    if (this.startColumn !== null) this.terminal.write(this.moveTo(this.cursor));
  }

  // The cells' texts: the characters, then, for a long line, how many more.
  cells() {
    const cells = this.characters.slice(0, this.longestShown).map(LineEditor.symbol);
    if (this.isCut()) {
      const more = Array.from(` … (+${this.characters.length - this.longestShown})`);
      more[0] = "\x1b[2m" + more[0];
      more[more.length - 1] += "\x1b[0m";
      cells.push(...more);
    }
    return cells;
  }

  static symbol(character) {
    const code = character.codePointAt(0);
    if (code < 0x20) return String.fromCodePoint(0x2400 + code);
    return code === 0x7f ? "\u2421" : character;
  }

  // Draws the cells from `from` on, where the first change is, blanks what
  // is left of a longer line, and puts the cursor on its cell.
  redraw(from) {
    if (this.startColumn === null) {
      this.drawOnceShown();
      return;
    }
    const cells = this.cells();
    const first = Math.min(from, this.longestShown, this.drawn, cells.length);
    let out = this.moveTo(first) + cells.slice(first).join("");
    this.at = cells.length;
    // A row written to its last column leaves the terminal's cursor on that
    // column, to wrap only with the next character: a space wraps it now, so
    // that every cell has one place for the cursor.
    if (this.endsRow(cells.length)) out += " \b";
    if (cells.length < this.drawn) out += "\x1b[J";
    this.drawn = cells.length;
    out += this.moveTo(this.isCut() ? cells.length : this.cursor);
    this.terminal.write(out);
  }

  // The line is drawn whole once the terminal has taken in what was
  // written before it, which tells the column it starts at; meanwhile the
  // edits change only the characters.
  drawOnceShown() {
    if (this.awaitingStart) return;
    this.awaitingStart = true;
    this.terminal.write("", () => {
      if (!this.awaitingStart) return;
      this.awaitingStart = false;
      this.startColumn = this.terminal.buffer.active.cursorX;
      this.redraw(0);
    });
  }

  endsRow(cell) {
    return cell > 0 && (this.startColumn + cell) % this.terminal.cols === 0;
  }

  // What moves the terminal's cursor to `cell`.
  moveTo(cell) {
    if (cell === this.at) return "";
    const columns = this.terminal.cols;
    const row = (index) => Math.floor((this.startColumn + index) / columns);
    const down = row(cell) - row(this.at);
    const column = (this.startColumn + cell) % columns;
    this.at = cell;
    let out = down < 0 ? `\x1b[${-down}A` : down > 0 ? `\x1b[${down}B` : "";
    out += "\r";
    if (column > 0) out += `\x1b[${column}C`;
    return out;
  }
}
