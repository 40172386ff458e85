// The page's side of console/web/web_host.h. The page sets Module.haromszogTerminal to an
// object with write(Uint8Array), cols and rows, and calls Module.haromszogType(string) for each
// piece of text the terminal widget sends (what xterm sends for one key, or a paste).
mergeInto(LibraryManager.library, {
  // The pieces typed and not yet taken (Uint8Arrays, oldest first), how much of the first one
  // has been taken, and the end of a wait under way.
  $haromszogInput: {pieces: [], taken: 0, wake: null},
  // The run-time error report's back-trace comes from the engine's stack trace, which would
  // otherwise stop after ten frames, whatever page the program runs in.
  // The page may compile the program once and start each run from that module
  // (Module.instantiateWasm): Module.haromszogOffsets(bytes, module) then tells the back-trace
  // how offsets in the .wasm file are found, as loading it here would.
  $haromszogInput__postset: 'Error.stackTraceLimit = Infinity; ' +
      'Module["haromszogOffsets"] = function(bytes, module) { ' +
      'wasmOffsetConverter = new WasmOffsetConverter(bytes, module); };',

  haromszog_web_write: function(bytes, count) {
    // A copy: the widget may keep the array until it has drawn it.
    Module['haromszogTerminal'].write(HEAPU8.slice(bytes, bytes + count));
  },

  // Brings haromszogType along: nothing of the program calls it, the page does.
  haromszog_web_read__deps: ['$haromszogInput', '$haromszogType'],
  haromszog_web_read: function(bytes, room, pieceEnded) {
    var input = haromszogInput;
    HEAP32[pieceEnded >> 2] = 0;
    if (input.pieces.length === 0) return 0;
    var piece = input.pieces[0];
    var count = Math.min(room, piece.length - input.taken);
    HEAPU8.set(piece.subarray(input.taken, input.taken + count), bytes);
    input.taken += count;
    if (input.taken === piece.length) {
      input.pieces.shift();
      input.taken = 0;
      HEAP32[pieceEnded >> 2] = 1;
    }
    return count;
  },

  haromszog_web_wait__deps: ['$haromszogInput', '$Asyncify'],
  haromszog_web_wait: function(timeout) {
    // Always through handleSleep, which is also where the rewind comes back in (a check
    // before it would take the way back for a new call).
    return Asyncify.handleSleep(function(wakeUp) {
      if (haromszogInput.pieces.length > 0) {
        wakeUp();
        return;
      }
      var timer = null;
      var done = function() {
        if (timer !== null) clearTimeout(timer);
        haromszogInput.wake = null;
        try {
          wakeUp();
        } catch (e) {
          // The program's end, reached from here rather than from main: the page has its
          // exit status already (onExit).
          if (!(e instanceof ExitStatus)) throw e;
        }
      };
      haromszogInput.wake = done;
      if (timeout >= 0) timer = setTimeout(done, timeout);
    });
  },

  haromszog_web_columns: function() {
    return Module['haromszogTerminal'].cols;
  },

  haromszog_web_rows: function() {
    return Module['haromszogTerminal'].rows;
  },

  // Typed text, as the widget gives it (a string of UTF-16 code units): one piece, queued as
  // UTF-8, and a wait under way ends at once.
  $haromszogType__deps: ['$haromszogInput'],
  $haromszogType__postset: 'Module["haromszogType"] = haromszogType;',
  $haromszogType: function(text) {
    var length = lengthBytesUTF8(text);
    if (length === 0) return;
    var encoded = new Uint8Array(length + 1);
    stringToUTF8Array(text, encoded, 0, length + 1);
    haromszogInput.pieces.push(encoded.subarray(0, length));
    if (haromszogInput.wake !== null) haromszogInput.wake();
  },
});
