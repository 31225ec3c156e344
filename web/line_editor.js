// The line being typed, as a console keeps it until Enter: its characters,
// the cursor among them, and their echo on the terminal. The echo is made of
// clusters, a character and the marks that combine with it, each in the cells
// the terminal draws it in (CellWidths): one or two, a wide one that does not
// fit at a row's end starting the next row. A control character shows as a
// symbol. The echo of a line longer than `longestShown` characters, or too
// tall for the terminal's rows, shows its first part and how many characters
// more there are; such a line is edited at its end only. When the terminal is
// resized, the line and the prompt before it are drawn anew at the new width.
"use strict";

class LineEditor {
  // The cursor's target for each key that moves it, from the start of the
  // cluster before it, the end of the one after it and the line's length.
  static moves = {
    left: (before) => before,
    right: (before, after) => after,
    home: () => 0,
    end: (before, after, length) => length,
  };

  constructor(terminal, longestShown) {
    this.terminal = terminal;
    this.longestShown = longestShown;
    this.characters = [];
    this.cursor = 0; // the index of the character before which typing inserts
    this.drawnEnd = null; // the cell after the echo on the terminal
    this.drawnTo = 0; // the characters it shows
    this.at = null; // the cell the terminal's cursor is on, {row, column} from the start's row
    // The first cell's column, taken once the terminal has shown all that
    // was written before the line began; with what precedes it on its row
    // and the rows it wraps from (the prompt), and a marker on the first of
    // those.
    this.startColumn = null;
    this.lead = "";
    this.leadRows = 0;
    this.promptMarker = null;
    this.awaitingStart = false;
    this.relayoutPending = false;
    this.ticket = 0; // which wait for the terminal is the current one
    this.resizing = terminal.onResize(() => this.resized());
  }

  // Draws nothing more: the terminal is to show another run.
  abandon() {
    this.forgetStart();
    this.resizing.dispose();
  }

  forgetStart() {
    this.awaitingStart = this.relayoutPending = false;
    this.startColumn = null;
    this.ticket += 1;
    if (this.promptMarker) this.promptMarker.dispose();
    this.promptMarker = null;
  }

  isEmpty() {
    return this.characters.length === 0;
  }

  // Inserts `characters` (an array of them) at the cursor.
  insert(characters) {
    if (characters.length === 0) return;
    const from = this.cursor;
    // Not by splice: a pasted line may have more characters than a call takes arguments.
    this.characters = this.characters.slice(0, from).concat(characters, this.characters.slice(from));
    // A character typed before a mark takes the mark: the cursor goes past
    // it, to stay between clusters.
    this.cursor = this.clusterEnd(from + characters.length - 1);
    this.redraw(this.clusterStart(from));
  }

  // One of the keys that edit the line: "left", "right", "home", "end",
  // "backspace", "delete". They move over and remove whole clusters.
  edit(key) {
    const length = this.characters.length;
    if (this.shownCharacters() < length) {
      if (key === "backspace") this.remove(this.clusterStart(length - 1), length);
      return;
    }
    const before = this.cursor > 0 ? this.clusterStart(this.cursor - 1) : 0;
    const after = this.clusterEnd(this.cursor);
    if (key === "backspace" && this.cursor > 0) this.remove(before, this.cursor);
    else if (key === "delete" && this.cursor < length) this.remove(this.cursor, after);
    else if (key in LineEditor.moves) this.move(LineEditor.moves[key](before, after, length));
  }

  // The line's characters, the line's echo ended as a console ends it on
  // Enter; the editor is then empty, for the next line.
  finish() {
    if (this.relayoutPending) this.relayout();
    const pieces = this.pieces();
    if (this.startColumn === null) {
      // Not drawn yet: the line as typed, then its end, as a console echoes it.
      this.terminal.write(pieces.map((piece) => piece.text).join("") + "\r\n");
    } else {
      // At the end of a row the cursor already stands at the start of the next.
      const { rests, full } = this.layout(pieces);
      this.terminal.write(this.moveTo(rests[pieces.length]) + (full ? "\x1b[K" : "\r\n"));
    }
    const characters = this.characters;
    this.characters = [];
    this.cursor = 0;
    this.forgetStart();
    return characters;
  }

  remove(from, to) {
    this.characters.splice(from, to - from);
    if (this.cursor >= to) this.cursor -= to - from;
    else if (this.cursor > from) this.cursor = from;
    // What is left of the cluster before may take the marks after.
    this.redraw(this.clusterStart(from));
  }

  move(target) {
    this.cursor = target;
    if (this.startColumn === null) return;
    const pieces = this.pieces();
    this.terminal.write(this.moveTo(this.layout(pieces).rests[LineEditor.pieceAt(pieces, target)]));
  }

  // The first character of the cluster that holds the character at `index`;
  // the first after the cluster that starts there.
  clusterStart(index) {
    while (index > 0 && index < this.characters.length && LineEditor.combines(this.characters[index])) index -= 1;
    return index;
  }

  clusterEnd(index) {
    if (index >= this.characters.length) return index;
    do index += 1;
    while (index < this.characters.length && LineEditor.combines(this.characters[index]));
    return index;
  }

  static combines(character) {
    return CellWidths.of(LineEditor.symbol(character).codePointAt(0)) === 0;
  }

  static symbol(character) {
    const code = character.codePointAt(0);
    if (code < 0x20) return String.fromCodePoint(0x2400 + code);
    if (code === 0x7f) return "\u2421";
    // The other controls would act on the terminal, and have no symbol.
    return code >= 0x80 && code < 0xa0 ? "\ufffd" : character;
  }

  // The index of the piece that shows character `index`, or of the first
  // that tells how many more there are.
  static pieceAt(pieces, index) {
    const found = pieces.findIndex((piece) => piece.to > index || piece.from < 0);
    return found < 0 ? pieces.length : found;
  }

  // How many of the characters the echo shows.
  shownCharacters(pieces = this.pieces()) {
    return pieces.reduce((shown, piece) => (piece.from < 0 ? shown : piece.to), 0);
  }

  // The echo's pieces, each {text, width, from, to} (the characters it
  // shows; -1 for those that tell how many more there are): the line's
  // clusters, cut to leave room to tell how many characters more there are
  // where they are too many or too tall for the terminal.
  pieces() {
    const length = this.characters.length;
    const clusters = this.clusters(Math.min(length, this.longestShown));
    const whole = length <= this.longestShown;
    const telling = (kept) => LineEditor.more(length - clusters[kept - 1].to);
    if (this.startColumn === null) return whole ? clusters : clusters.concat(telling(clusters.length));
    const { starts, rests } = this.layout(clusters);
    if (whole && this.fits(rests[clusters.length])) return clusters;
    for (let kept = whole ? clusters.length - 1 : clusters.length; kept > 0; kept--) {
      const told = telling(kept);
      if (kept === 1 || this.fits(this.layout(told, starts[kept]).rests[told.length])) {
        return clusters.slice(0, kept).concat(told);
      }
    }
    return clusters;
  }

  clusters(count) {
    const clusters = [];
    for (let index = 0; index < count; ) {
      const from = index;
      const end = Math.min(this.clusterEnd(index), count);
      let text = this.characters.slice(from, end).map(LineEditor.symbol).join("");
      // A mark with nothing before it in the line is shown on a dotted circle.
      if (LineEditor.combines(this.characters[from])) text = "\u25cc" + text;
      clusters.push({ text, width: CellWidths.of(text.codePointAt(0)), from, to: end });
      index = end;
    }
    return clusters;
  }

  // The pieces that tell how many characters more the line has, dimmed.
  static more(count) {
    const more = Array.from(` … (+${count})`, (text) => ({ text, width: 1, from: -1, to: -1 }));
    more[0].text = "\x1b[2m" + more[0].text;
    more[more.length - 1].text += "\x1b[0m";
    return more;
  }

  // Whether an echo that ends before `end` leaves the first row of the
  // prompt on the screen: the terminal's cursor cannot reach a row that has
  // scrolled off it.
  fits(end) {
    return this.leadRows + end.row < this.terminal.rows;
  }

  // Where each piece is drawn from (`starts`, the cell after the one before;
  // a row's last column plus one where that row is full) and where it is
  // shown (`rests`, the next row's first cell where the piece does not fit
  // on its row), as from the start's row, the first piece from `first`;
  // then the cell after the last, and whether the last row is full.
  layout(pieces, first = { row: 0, column: this.startColumn }) {
    const columns = this.terminal.cols;
    const starts = [];
    const rests = [];
    let { row, column } = first;
    for (const piece of pieces) {
      starts.push({ row, column });
      if (column + piece.width > columns) {
        row += 1;
        column = 0;
      }
      rests.push({ row, column });
      column += piece.width;
    }
    starts.push({ row, column });
    const full = column >= columns;
    rests.push(full ? { row: row + 1, column: 0 } : { row, column });
    return { starts, rests, full };
  }

  // Draws the pieces from the one that shows character `from` on, where the
  // first change is, blanks what is left of a longer echo, and puts the
  // cursor on its cell.
  redraw(from) {
    if (this.startColumn === null) {
      this.drawOnceShown();
      return;
    }
    const pieces = this.pieces();
    const cut = pieces.length > 0 && pieces[pieces.length - 1].from < 0;
    if (cut) this.cursor = this.characters.length;
    const { starts, rests, full } = this.layout(pieces);
    // A piece is drawn from the cell after the one before, so that one that
    // does not fit on its row clears the cells it leaves there as it wraps.
    const first = Math.min(LineEditor.pieceAt(pieces, from), LineEditor.pieceAt(pieces, this.drawnTo));
    const begin = starts[first].column < this.terminal.cols ? starts[first] : rests[first];
    let out = this.moveTo(begin) + pieces.slice(first).map((piece) => piece.text).join("");
    const end = rests[pieces.length];
    this.at = end;
    // A row written to its last column leaves the terminal's cursor on that
    // column, to wrap only with the next character: a space wraps it now, so
    // that every cell has one place for the cursor.
    if (full) out += " \b";
    if (LineEditor.before(end, this.drawnEnd)) out += "\x1b[J";
    this.drawnEnd = end;
    this.drawnTo = this.shownCharacters(pieces);
    out += this.moveTo(cut ? end : rests[LineEditor.pieceAt(pieces, this.cursor)]);
    this.terminal.write(out);
  }

  static before(cell, other) {
    return cell.row < other.row || (cell.row === other.row && cell.column < other.column);
  }

  // The line is drawn whole once the terminal has taken in what was
  // written before it, which tells the column it starts at; meanwhile the
  // edits change only the characters.
  drawOnceShown() {
    if (this.awaitingStart) return;
    this.awaitingStart = true;
    const ticket = this.ticket;
    this.terminal.write("", () => {
      if (ticket !== this.ticket || !this.awaitingStart) return;
      this.awaitingStart = false;
      this.takeStart();
      this.redraw(0);
    });
  }

  // Takes the line's start where the terminal's cursor stands, and the rows
  // that its row wraps from; the first time, the text before it on them.
  takeStart() {
    const buffer = this.terminal.buffer.active;
    const row = buffer.baseY + buffer.cursorY;
    let first = row;
    while (first > 0 && buffer.getLine(first).isWrapped) first -= 1;
    this.leadRows = row - first;
    if (this.promptMarker === null) {
      const rows = [];
      for (let index = first; index < row; index++) rows.push(buffer.getLine(index).translateToString(false));
      rows.push(buffer.getLine(row).translateToString(false, 0, buffer.cursorX));
      this.lead = rows.join("");
      this.promptMarker = this.terminal.registerMarker(first - row);
    }
    this.startColumn = buffer.cursorX;
    this.at = this.drawnEnd = { row: 0, column: this.startColumn };
    this.drawnTo = 0;
  }

  // The terminal keeps the rows that hold its cursor as they were when it
  // is resized, cut at a smaller width, where it wraps the other lines anew:
  // once it has shown what was written before, the prompt and the line are
  // drawn again from the prompt's first row, or the line alone from the
  // screen's first row while that one has scrolled off it (to be drawn from
  // the prompt again when a taller screen shows it).
  resized() {
    if (this.startColumn === null) return;
    this.startColumn = null;
    this.relayoutPending = this.awaitingStart = true;
    const ticket = this.ticket;
    this.terminal.write("", () => {
      if (ticket === this.ticket) this.relayout();
    });
  }

  relayout() {
    const buffer = this.terminal.buffer.active;
    const marker = this.promptMarker;
    const shown = marker !== null && !marker.isDisposed && marker.line >= buffer.baseY;
    const up = shown ? buffer.baseY + buffer.cursorY - marker.line : buffer.cursorY;
    this.terminal.write((up > 0 ? `\x1b[${up}A` : "") + "\r\x1b[J" + (shown ? this.lead : ""));
    this.relayoutPending = this.awaitingStart = false;
    this.drawOnceShown();
  }

  // What moves the terminal's cursor to `cell`.
  moveTo(cell) {
    const at = this.at;
    if (cell.row === at.row && cell.column === at.column) return "";
    const down = cell.row - at.row;
    this.at = cell;
    let out = down < 0 ? `\x1b[${-down}A` : down > 0 ? `\x1b[${down}B` : "";
    out += "\r";
    if (cell.column > 0) out += `\x1b[${cell.column}C`;
    return out;
  }
}
