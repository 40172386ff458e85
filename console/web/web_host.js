// The page's side of console/web/web_host.h. The page sets Module.haromszogTerminal to an
// object with write(Uint8Array), cols and rows, and calls Module.haromszogType(string) for each
// piece of text the terminal widget sends (what xterm sends for the keys).
mergeInto(LibraryManager.library, {
  $haromszogInput: {bytes: [], wake: null},
  // The run-time error report's back-trace comes from the engine's stack trace, which would
  // otherwise stop after ten frames, whatever page the program runs in.
  $haromszogInput__postset: 'Error.stackTraceLimit = Infinity',

  haromszog_web_write: function(bytes, count) {
    // A copy: the widget may keep the array until it has drawn it.
    Module['haromszogTerminal'].write(HEAPU8.slice(bytes, bytes + count));
  },

  // Brings haromszogType along: nothing of the program calls it, the page does.
  haromszog_web_read__deps: ['$haromszogInput', '$haromszogType'],
  haromszog_web_read: function(bytes, room) {
    var queue = haromszogInput.bytes;
    var count = Math.min(room, queue.length);
    for (var i = 0; i < count; i++) HEAPU8[bytes + i] = queue[i];
    queue.splice(0, count);
    return count;
  },

  haromszog_web_wait__deps: ['$haromszogInput', '$Asyncify'],
  haromszog_web_wait: function(timeout, wakeOnKey) {
    // Always through handleSleep, which is also where the rewind comes back in (a check
    // before it would take the way back for a new call).
    return Asyncify.handleSleep(function(wakeUp) {
      if (wakeOnKey && haromszogInput.bytes.length > 0) {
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
      if (wakeOnKey) haromszogInput.wake = done;
      if (timeout >= 0) timer = setTimeout(done, timeout);
    });
  },

  haromszog_web_columns: function() {
    return Module['haromszogTerminal'].cols;
  },

  haromszog_web_rows: function() {
    return Module['haromszogTerminal'].rows;
  },

  // Typed text, as the widget gives it (a string of UTF-16 code units): queued as UTF-8, and a
  // wait under way ends at once.
  $haromszogType__deps: ['$haromszogInput'],
  $haromszogType__postset: 'Module["haromszogType"] = haromszogType;',
  $haromszogType: function(text) {
    var queue = haromszogInput.bytes;
    var length = lengthBytesUTF8(text);
    var encoded = new Uint8Array(length + 1);
    stringToUTF8Array(text, encoded, 0, length + 1);
    for (var i = 0; i < length; i++) queue.push(encoded[i]);
    if (haromszogInput.wake !== null) haromszogInput.wake();
  },
});
