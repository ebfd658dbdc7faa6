// Counts the instructions the emulated chip executes for Python's basic steps: one iteration of an
// empty loop and one call of an empty function, each the difference between two loop lengths typed
// at the prompt (so the prompt's own work cancels out).
//
// Usage: node count.js IMAGE.uf2
'use strict';

const { Board, loadImage } = require('./board.js');
const { Console } = require('./tests.js');

function instructionsFor(board, con, line) {
  const before = board.instructions;
  con.line(line, 60000);
  return board.instructions - before;
}

function main() {
  const board = new Board(loadImage(process.argv[2]));
  const con = Console.boot(board);
  con.send('def f(): pass\r\r');
  con.expect('\r\n>>> ');
  const [short, long] = [2000, 12000];
  const loop = (n, body) => instructionsFor(board, con, `_ = [0 for i in range(${n}) if ${body}]`);
  const emptyLoop = (loop(long, 'False') - loop(short, 'False')) / (long - short);
  const withCall = (loop(long, 'f()') - loop(short, 'f()')) / (long - short);
  const forLoop = (n) => {
    const before = board.instructions;
    con.send(`for i in range(${n}): pass\r\r`);
    con.expect('\r\n>>> ', 60000);
    return board.instructions - before;
  };
  const forIteration = (forLoop(long) - forLoop(short)) / (long - short);
  console.log(`instructions per empty for-loop iteration: ${forIteration.toFixed(1)}`);
  console.log(`instructions per comprehension iteration: ${emptyLoop.toFixed(1)}`);
  console.log(`instructions per call of an empty function: ${(withCall - emptyLoop).toFixed(1)}`);
}

main();
