// The program's output as the terminal shows it: a line longer than
// `longest` characters shows its first `longest`, then how many more it has,
// so that a long sequence written several times over does not push the rest
// of the report out of the rows the terminal keeps. Control sequences and
// the bytes that continue a character in UTF-8 take no column.
"use strict";

class LongLineFilter {
  constructor(longest) {
    this.longest = longest;
    this.length = 0; // the characters of the line so far
    this.hidden = 0; // those not shown, beyond `longest`
    this.escape = 0; // 1 after ESC, 2 within a control sequence
  }

  // The part of `bytes` to show; at the end of the output, whether a last
  // line without its end was cut.
  pass(bytes, atEnd = false) {
    const parts = [];
    let keptFrom = 0;
    for (let index = 0; index < bytes.length; index++) {
      const byte = bytes[index];
      if (byte === 0x0a || byte === 0x0d) {
        if (this.hidden > 0) {
          parts.push(this.marker());
          keptFrom = index;
        }
        this.length = this.escape = 0;
      } else if (this.hidden > 0) {
        if (byte >= 0x20 && (byte & 0xc0) !== 0x80) this.hidden += 1;
      } else if (this.escape > 0 || byte === 0x1b) {
        this.escape = this.nextEscapeState(byte);
      } else if (byte >= 0x20 && (byte & 0xc0) !== 0x80 && ++this.length > this.longest) {
        parts.push(bytes.subarray(keptFrom, index));
        this.hidden = 1;
      }
    }
    if (this.hidden === 0) parts.push(bytes.subarray(keptFrom));
    else if (atEnd) parts.push(this.marker());
    return parts.length === 1 ? parts[0] : LongLineFilter.joined(parts);
  }

  // After ESC, a control sequence ("[" ... a final byte) or one character.
  nextEscapeState(byte) {
    if (this.escape === 0) return 1;
    if (this.escape === 1) return byte === 0x5b ? 2 : 0;
    return byte >= 0x40 && byte <= 0x7e ? 0 : 2;
  }

  marker() {
    const text = `\x1b[2m … (+${this.hidden} caracteres)\x1b[0m`;
    this.hidden = 0;
    return new TextEncoder().encode(text);
  }

  static joined(parts) {
    const joined = new Uint8Array(parts.reduce((total, part) => total + part.length, 0));
    let offset = 0;
    for (const part of parts) {
      joined.set(part, offset);
      offset += part.length;
    }
    return joined;
  }
}
