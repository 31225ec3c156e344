// Loaded before the program under Node.js (node --require node_faults.js
// alinhamento.js) to give it a system whose transfers misbehave as real ones
// may; ALINHAMENTO_NODE_FAULT names the fault:
//   short-writes       each write moves at most one byte
//   stalled-writes     writes to standard output move nothing and say nothing
//   interrupted-writes every other write is interrupted (EINTR) before it moves anything
//   interrupted-reads  every other read is interrupted (EINTR) before it moves anything
"use strict";
const fs = require("fs");

const { readSync, writeSync } = fs;
const interrupted = (syscall) =>
  Object.assign(new Error(`EINTR: interrupted system call, ${syscall}`), { code: "EINTR", errno: -4, syscall });
// Only the standard streams' transfers misbehave: Node.js reads the program's own file through
// fs.readSync too (version 18 does), and that read must go through.
const isStandardStream = (descriptor) => descriptor >= 0 && descriptor <= 2;
// Every other call of `transfer` on a standard stream throws EINTR, starting with the first.
const everyOtherInterrupted = (transfer, syscall) => {
  let calls = 0;
  return (descriptor, ...rest) => {
    if (!isStandardStream(descriptor)) return transfer(descriptor, ...rest);
    calls += 1;
    if (calls % 2 === 1) throw interrupted(syscall);
    return transfer(descriptor, ...rest);
  };
};

const faults = {
  "short-writes": () => {
    fs.writeSync = (descriptor, bytes, offset, length, ...rest) =>
      writeSync(descriptor, bytes, offset, isStandardStream(descriptor) ? Math.min(length, 1) : length, ...rest);
  },
  "stalled-writes": () => {
    fs.writeSync = (descriptor, ...rest) => (descriptor === 1 ? 0 : writeSync(descriptor, ...rest));
  },
  "interrupted-writes": () => {
    fs.writeSync = everyOtherInterrupted(writeSync, "write");
  },
  "interrupted-reads": () => {
    fs.readSync = everyOtherInterrupted(readSync, "read");
  },
};

const fault = faults[process.env.ALINHAMENTO_NODE_FAULT];
if (!fault) throw new Error(`ALINHAMENTO_NODE_FAULT names no fault: ${process.env.ALINHAMENTO_NODE_FAULT}`);
fault();
