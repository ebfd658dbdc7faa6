// Counts the instructions the emulated chip executes for Python's basic steps: one iteration of an
// empty loop and one call of an empty function, each the difference between two loop lengths typed
// at the prompt (so the prompt's own work cancels out). tools/qemu_count.py gives the same figures
// for the emulated Cortex-M3 board.
//
// Usage: node count.js IMAGE.uf2
'use strict';

const { Board, loadImage } = require('./board.js');
const { Console } = require('./tests.js');

function main() {
  const board = new Board(loadImage(process.argv[2]));
  const con = Console.boot(board);
  con.send('def f(): pass\r\r');
  con.expect('\r\n>>> ');
  const [short, long] = [2000, 12000];
  const forLoop = (n, body) => {
    const before = board.instructions;
    con.send(`for i in range(${n}): ${body}\r\r`);
    con.expect('\r\n>>> ', 60000);
    return board.instructions - before;
  };
  const per = (body) => (forLoop(long, body) - forLoop(short, body)) / (long - short);
  const loop = per('pass');
  const call = per('f()');
  console.log(`instructions per empty for-loop iteration: ${loop.toFixed(1)}`);
  console.log(`instructions per call of an empty function: ${(call - loop).toFixed(1)}`);
}

main();
