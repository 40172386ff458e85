// How the page shows its terminal to its users, beside what runs in it (haromszog-page.js):
// the rows and what is written to them reach a screen reader, the 80 columns fit a narrow
// window or a phone's width, the frame shows whether the terminal has the keyboard, and
// Shift+Tab leaves the terminal (Tab itself is a key of the program).
"use strict";

(function () {
  const frame = document.getElementById("terminal-frame");
  const about = document.getElementById("about");
  const sign = document.getElementById("focus-sign");

  // The terminal is window.term of the page's script; should that script make it only later,
  // it is taken up once the script that made it has opened it.
  function whenTerminal(use) {
    if (window.term !== undefined) {
      use(window.term);
      return;
    }
    let made;
    Object.defineProperty(window, "term", {
      configurable: true,
      enumerable: true,
      get: () => made,
      set: (term) => {
        made = term;
        queueMicrotask(() => use(term));
      },
    });
  }

  // xterm.js's own screen-reader mode: its rows become a list a reader can walk row by row,
  // and what the program writes is announced, but for the echo of the user's own typing,
  // which the reader speaks already.
  function present(term) {
    term.options.screenReaderMode = true;
    fitWidthOf(term);
    window.addEventListener("resize", () => fitWidthOf(term));
    if (document.fonts) document.fonts.ready.then(() => fitWidthOf(term));
  }

  // The line editor ignores Shift+Tab, so it is the one key the program can give away:
  // it moves the focus to the text above the terminal, from where Tab comes back.
  frame.addEventListener("keydown", (event) => {
    if (event.key === "Tab" && event.shiftKey && !event.ctrlKey && !event.altKey &&
        !event.metaKey) {
      event.preventDefault();
      event.stopPropagation();  // the terminal never sees it
      about.focus();
    }
  }, true);

  function showFocus(focused) {
    frame.classList.toggle("unfocused", !focused);
    sign.textContent = focused ? "" :
        "A terminal most nem kapja a billentyuket: kattintson ra, vagy lepjen vissza Tab-bal.";
  }
  frame.addEventListener("focusin", () => showFocus(true));
  frame.addEventListener("focusout", (event) => showFocus(frame.contains(event.relatedTarget)));
  showFocus(frame.contains(document.activeElement));

  // The 80 columns take the font size that makes them fit the page's width, up to the size
  // the terminal was made with: the glyphs are drawn at that size, so they stay sharp, where
  // a scaled picture of the terminal would blur.
  const SMALLEST_FONT_SIZE = 4;
  const STEP = 0.25;
  let fullFontSize;

  function fitWidthOf(term) {
    if (fullFontSize === undefined) fullFontSize = term.options.fontSize;
    const terminalWidth = () => term.element.querySelector(".xterm-screen")
                                    .getBoundingClientRect().width;
    const style = getComputedStyle(frame);
    const left = frame.getBoundingClientRect().left + window.scrollX +
        parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft);
    // As much room on the right as on the left.
    const room = document.documentElement.clientWidth - 2 * left;
    let size = fullFontSize;
    term.options.fontSize = size;
    const full = terminalWidth();
    if (full <= room) return;
    size = Math.max(SMALLEST_FONT_SIZE, Math.floor(size * room / full / STEP) * STEP);
    term.options.fontSize = size;
    // Cells are whole device pixels: the width does not shrink quite in proportion.
    while (terminalWidth() > room && size > SMALLEST_FONT_SIZE) {
      size -= STEP;
      term.options.fontSize = size;
    }
  }

  whenTerminal(present);
})();
