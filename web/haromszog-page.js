// The page around the program: an xterm.js terminal of 80x25, the program started in it at
// load and again on request, and its exit status below it.
//
// For tests and for pages that embed this one: window.term is the terminal, and
// window.haromszogExitStatus the exit status of the last run (a number; undefined while the
// program runs); window.haromszogTypedAheadMs, when set before, how long after the end a key
// still counts as typed ahead.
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

  // A key pressed this soon after the end was drawn was typed ahead, not an answer to the end:
  // no one sees a new screen and presses a key in less. (A page may set it before this one's
  // script runs, as the tests do on a slow machine.)
  const TYPED_AHEAD_MS = window.haromszogTypedAheadMs || 250;
  // The kitty keyboard protocol's codes of the keys that Alt+keypad composition is made of;
  // the terminal's key decoder reads them as the console's key events.
  const KITTY_KEYPAD_0 = 57399;
  const KITTY_LEFT_ALT = 57443;
  const KITTY_RIGHT_ALT = 57449;
  const KITTY_ALT = 2;
  const KITTY_NUM_LOCK = 128;
  const KITTY_RELEASE = 3;

  let program = null;  // the running instance, null between runs
  let typedEarly = [];  // keys typed while the instance loads
  let endDrawnAt = null;  // when the last run's end was on the terminal (performance.now())
  let altCode = KITTY_LEFT_ALT;  // the Alt key last pressed
  let composing = false;  // keypad digits have been typed with that Alt key held

  function type(data) {
    if (program !== null) {
      program.haromszogType(data);
    } else if (typedEarly !== null) {
      typedEarly.push(data);
    }
    // After the end the keys are the page's (keyDown): nothing typed ahead reaches the next run.
  }

  function kittyKey(code, modifiers, release) {
    return "\x1b[" + code + ";" + (1 + modifiers) + (release ? ":" + KITTY_RELEASE : "") + "u";
  }

  // Alt held with keypad digits: the widget sends nothing for them, so the key events the
  // console would report are sent for the DOM's, and the program composes the character.
  function composeKey(event) {
    if (event.key === "Alt") {
      if (event.type === "keydown") {
        altCode = event.code === "AltRight" ? KITTY_RIGHT_ALT : KITTY_LEFT_ALT;
        composing = false;
      } else if (event.type === "keyup" && composing) {
        composing = false;
        type(kittyKey(altCode, KITTY_ALT, true));
      }
      return false;
    }
    const digit = /^Numpad([0-9])$/.exec(event.code);
    if (digit === null || !event.altKey || event.ctrlKey || event.metaKey) return false;
    event.preventDefault();  // no character of its own
    if (event.type === "keydown") {
      const modifiers = KITTY_ALT | (event.getModifierState("NumLock") ? KITTY_NUM_LOCK : 0);
      if (!composing) type(kittyKey(altCode, 0, false));
      composing = true;
      type(kittyKey(KITTY_KEYPAD_0 + Number(digit[1]), modifiers, false));
      type(kittyKey(KITTY_KEYPAD_0 + Number(digit[1]), modifiers, true));
    }
    return true;
  }

  // The browser's clipboard keys are the clipboard's, not the program's: Ctrl+V pastes (the
  // widget sends the text as typed keys; Shift+Insert it leaves to the browser itself), and
  // Ctrl+C copies when something is selected; without a selection Ctrl+C is the interrupt key,
  // as in a terminal.
  function clipboardKey(event) {
    if (event.altKey || event.metaKey) return false;
    const letter = event.key.toLowerCase();
    if (event.ctrlKey && !event.shiftKey && letter === "v") return true;
    if (event.ctrlKey && !event.shiftKey && letter === "c" && term.hasSelection()) {
      if (event.type !== "keydown") return true;
      if (window.isSecureContext && navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(term.getSelection()).catch((error) => console.error(error));
        event.preventDefault();
      }
      // Without the clipboard's interface (a page not served securely) the browser's own copy
      // runs, which the widget answers with the selection.
      return true;
    }
    return false;
  }

  // Returns false for a key the widget must leave alone: the browser does what it does for it
  // (a paste, a copy), or the page does.
  function keyDown(event) {
    if (program === null && typedEarly === null) {
      // The end is on the terminal: Enter pressed now, not typed ahead, starts the program again.
      if (event.type === "keydown" && event.key === "Enter" && !event.repeat &&
          endDrawnAt !== null && event.timeStamp - endDrawnAt >= TYPED_AHEAD_MS) {
        start();
      }
      clipboardKey(event);
      return false;
    }
    return !(clipboardKey(event) || composeKey(event));
  }

  function finish(status) {
    program = null;
    typedEarly = null;
    window.haromszogExitStatus = status;
    exitStatus.value = String(status);
    ended.hidden = false;
    // Nothing takes keys any more: no cursor.
    term.write("\x1b[?25l", () => {
      endDrawnAt = performance.now();
    });
    term.focus();
  }

  // The program compiled once, with its bytes: every run is a fresh instance of the same
  // module, so a run leaves nothing behind once its instance has gone.
  let compiled = null;
  function compiledProgram() {
    if (compiled === null) {
      compiled = fetch("haromszog.wasm", {credentials: "same-origin"}).then((response) => {
        if (!response.ok) throw new Error("haromszog.wasm: " + response.status);
        const bytes = response.clone().arrayBuffer();
        const module = WebAssembly.compileStreaming(response)
            .catch(() => bytes.then((data) => WebAssembly.compile(data)));
        return Promise.all([module, bytes]);
      }).then(([module, bytes]) => ({module, bytes: new Uint8Array(bytes)}));
      compiled.catch(() => {
        compiled = null;  // tried again at the next start
      });
    }
    return compiled;
  }

  function loadFailed(error) {
    // The program never started (its .wasm did not load): no exit status to show.
    console.error(error);
    program = null;
    typedEarly = null;
    term.write("A program nem toltheto be: " + error.message + "\r\n");
    if (location.protocol === "file:") {
      term.write("A bongeszo fajlbol nem tolt be .wasm-ot: a lapot webkiszolgalorol kell\r\n" +
                 "megnyitni, peldaul: python3 -m http.server -d build/web\r\n");
    }
  }

  function start() {
    window.haromszogExitStatus = undefined;
    ended.hidden = true;
    endDrawnAt = null;
    composing = false;
    if (typedEarly === null) typedEarly = [];
    term.reset();
    term.write("\x1b[?25h");  // which the widget's reset leaves as the last run left it
    term.focus();
    const run = {
      haromszogTerminal: term,
      instantiateWasm: (imports, receive) => {
        compiledProgram().then(({module, bytes}) =>
          WebAssembly.instantiate(module, imports).then((instance) => {
            run.haromszogOffsets(bytes, module);
            receive(instance, module);
          })).catch(loadFailed);
        return {};
      },
      preRun: [function (instance) {
        program = instance;
        for (const data of typedEarly) instance.haromszogType(data);
        typedEarly = null;
      }],
      onExit: finish,
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
    };
    createHaromszog(run).catch(loadFailed);
  }

  term.attachCustomKeyEventHandler(keyDown);
  term.onData(type);
  restart.addEventListener("click", start);
  // Keys typed while the page loaded go first (web/haromszog-early-keys.js).
  if (window.haromszogTakeEarlyKeys) typedEarly = window.haromszogTakeEarlyKeys();
  start();
})();
