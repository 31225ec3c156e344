// Makes the page one self-contained file: the terminal's code and style, the
// page's script and the program's worker, each put in place of its marker in
// index.html. Run by the build as
//   node assemble_page.js OUTPUT VERSION INDEX XTERM_CSS XTERM_JS FIT_JS WORKER_JS PROGRAM_JS PAGE_JS...
// where the page's scripts come in the order they run.
"use strict";
const fs = require("fs");

const [output, version, index, xtermCss, xtermJs, fitJs, workerJs, programJs, ...pageJs] = process.argv.slice(2);
const read = (path) => fs.readFileSync(path, "utf8");
// Inside a script element only "</script" would end it early; as a string
// the program's code may hold no "</" at all.
// A source map's address is left out: nothing is to be fetched.
const script = (path) => {
  const text = read(path).replace(/^\/\/# sourceMappingURL=.*$/gm, "");
  if (/<\/script/i.test(text)) throw new Error(`${path} holds "</script"`);
  return text;
};
// The program's module goes in apart from its code, base64 as the runtime held it, for the page to
// compile once for all its runs; the runtime is left an empty image, which it does not read when it is
// handed a compiled module.
const image = /"data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)"/;
const programCode = read(programJs);
const found = programCode.match(image);
if (!found) throw new Error(`${programJs} holds no module image`);
const withoutImage = programCode.replace(found[0], () => '"data:application/octet-stream;base64,"');
const program = JSON.stringify(read(workerJs) + "\n" + withoutImage).replace(/<\//g, "<\\/");

const parts = {
  "@VERSION@": version,
  "/*@XTERM_CSS@*/": read(xtermCss),
  "/*@XTERM_JS@*/": script(xtermJs),
  "/*@FIT_JS@*/": script(fitJs),
  "/*@PROGRAM@*/": program,
  // The page's scripts, after the image of the module they compile.
  "/*@PAGE_JS@*/": [`const programImage = ${JSON.stringify(found[1])};`, ...pageJs.map(script)].join("\n"),
};
let page = read(index);
for (const [marker, text] of Object.entries(parts)) {
  if (!page.includes(marker)) throw new Error(`index.html has no ${marker}`);
  page = page.replace(marker, () => text);
}
fs.writeFileSync(output, page);
