// The page around the program: an xterm.js terminal of 80x25, the program started in it at
// load and again on request, and its exit status below it.
//
// For tests and for pages that embed this one: window.term is the terminal, and
// window.haromszogExitStatus the exit status of the last run (a number; undefined while the
// program runs).
"use strict";

(function () {
  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    fontFamily: '"DejaVu Sans Mono", monospace',
    fontSize: 16,
  });
  window.term = term;
  term.open(document.getElementById("terminal"));

  const ended = document.getElementById("ended");
  const exitStatus = document.getElementById("exit-status");
  const restart = document.getElementById("restart");

  let program = null;  // the running instance, null between runs
  let typedEarly = [];  // keys typed while the instance loads

  function type(data) {
    if (program !== null) {
      program.haromszogType(data);
    } else if (typedEarly !== null) {
      typedEarly.push(data);
    } else if (data === "\r") {
      start();  // Enter on the ended program's terminal starts it again
    }
  }

  function finish(status) {
    program = null;
    typedEarly = null;
    window.haromszogExitStatus = status;
    exitStatus.value = String(status);
    ended.hidden = false;
    term.focus();
  }

  function start() {
    window.haromszogExitStatus = undefined;
    ended.hidden = true;
    typedEarly = [];
    term.reset();
    term.focus();
    createHaromszog({
      haromszogTerminal: term,
      preRun: [function (instance) {
        program = instance;
        for (const data of typedEarly) instance.haromszogType(data);
        typedEarly = null;
      }],
      onExit: finish,
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
    }).catch((error) => {
      // The program never started (its .wasm did not load): no exit status to show.
      console.error(error);
      program = null;
      typedEarly = null;
      term.write("A program nem toltheto be: " + error.message + "\r\n");
      if (location.protocol === "file:") {
        term.write("A bongeszo fajlbol nem tolt be .wasm-ot: a lapot webkiszolgalorol kell\r\n" +
                   "megnyitni, peldaul: python3 -m http.server -d build/web\r\n");
      }
    });
  }

  term.onData(type);
  restart.addEventListener("click", start);
  start();
})();
