// Keys typed while the page is still loading (its terminal widget has not arrived yet): what
// the terminal would send for each is kept in window.haromszogEarlyKeys, in order, until the
// page's script takes them over (web/haromszog-page.js), which gives them to the program
// before anything typed later. Loaded first, ahead of everything else the page loads.
//
// Only what someone types ahead into a prompt is kept: characters, Enter, Backspace, Tab, Esc
// and the editing keys, as the terminal sends them at the program's prompts. Keys with Ctrl,
// Alt or Meta are the browser's own here.
"use strict";

(function () {
  const SENT_FOR_KEY = {
    Enter: "\r", Backspace: "\x7f", Tab: "\t", Escape: "\x1b",
    ArrowLeft: "\x1b[D", ArrowRight: "\x1b[C", ArrowUp: "\x1b[A", ArrowDown: "\x1b[B",
    Home: "\x1b[H", End: "\x1b[F", Delete: "\x1b[3~", Insert: "\x1b[2~",
  };
  const kept = [];
  function keep(event) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return;
    // Shift+Tab is the page's key that leaves the terminal, even while it loads.
    if (event.key === "Tab" && event.shiftKey) return;
    const sent = event.key.length === 1 ? event.key : SENT_FOR_KEY[event.key];
    if (sent === undefined) return;
    kept.push(sent);
    event.preventDefault();  // Tab and the like stay the program's
  }
  window.addEventListener("keydown", keep, true);
  window.haromszogEarlyKeys = kept;
  // The page's script calls this once its terminal has the keyboard: what was kept, and no
  // more keeping.
  window.haromszogTakeEarlyKeys = function () {
    window.removeEventListener("keydown", keep, true);
    window.haromszogEarlyKeys = null;
    return kept;
  };
})();
