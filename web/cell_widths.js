// How many of the terminal's cells a character takes: two for the wide
// characters of the East Asian scripts and for emoji, none for the marks that
// combine with the character before them, one for the others. The terminal
// draws by these widths (useIn), and the line editor places its cursor by
// them, so that the two agree on every cell.
"use strict";

const CellWidths = {
  version: "alinhamento",

  // The wide ones beside emoji, by code point.
  wideRanges: [
    [0x1100, 0x115f], // Hangul's leading consonants
    [0x2329, 0x232a],
    [0x2e80, 0x303e], // CJK radicals and symbols
    [0x3041, 0x33ff], // kana, Bopomofo, compatibility Jamo, CJK letters
    [0x3400, 0x4dbf],
    [0x4e00, 0x9fff], // CJK ideographs
    [0xa000, 0xa4cf], // Yi
    [0xa960, 0xa97f],
    [0xac00, 0xd7a3], // Hangul syllables
    [0xf900, 0xfaff],
    [0xfe10, 0xfe19],
    [0xfe30, 0xfe6f],
    [0xff00, 0xff60], // full-width forms
    [0xffe0, 0xffe6],
    [0x1f300, 0x1f64f], // pictographs and emoticons
    [0x1f900, 0x1f9ff],
    [0x20000, 0x2fffd],
    [0x30000, 0x3fffd],
  ],
  emoji: /^\p{Emoji_Presentation}$/u,
  // Marks, format characters such as the zero-width joiner, and Hangul's
  // vowels and final consonants that join a leading consonant; the soft
  // hyphen is shown.
  zeroWidth: /^[\p{Mn}\p{Me}\p{Cf}\u1160-\u11ff]$/u,
  known: new Uint8Array(0x110000), // a code point's width plus one, once asked

  of(code) {
    if (code >= 0x20 && code < 0x300) return code < 0x7f || code >= 0xa0 ? 1 : 0;
    if (this.known[code] === 0) this.known[code] = this.measure(code) + 1;
    return this.known[code] - 1;
  },

  measure(code) {
    if (code < 0x20 || (code >= 0xd800 && code <= 0xdfff)) return 0;
    const character = String.fromCodePoint(code);
    if (this.zeroWidth.test(character) && code !== 0xad) return 0;
    if (this.emoji.test(character)) return 2;
    return this.wideRanges.some(([first, last]) => code >= first && code <= last) ? 2 : 1;
  },

  // The terminal's questions: a character's width, and whether it joins the
  // one before it (a character of no width after one of some width does),
  // packed as the terminal keeps them: the width in bits 1 and 2, joining in
  // bit 0.
  wcwidth(code) {
    return this.of(code);
  },

  charProperties(code, preceding) {
    const before = (preceding >> 1) & 3;
    const width = this.of(code);
    const joins = width === 0 && preceding !== 0 && before !== 0;
    return ((joins ? before : width) << 1) | (joins ? 1 : 0);
  },

  // Makes `terminal` draw by these widths.
  useIn(terminal) {
    terminal.unicode.register(this);
    terminal.unicode.activeVersion = this.version;
  },
};
