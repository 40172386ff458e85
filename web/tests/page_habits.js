// Test-only: the page as browser users use it, in headless Chromium with real key and mouse
// events (the DevTools protocol's, which the browser treats as the user's).
//
// Usage: CHROMIUM=BROWSER node page_habits.js PAGE_DIR SCENARIO
//
// Scenarios:
//   paste      Ctrl+V and Shift+Insert paste the clipboard as typed keys
//   copy       Ctrl+C with a mouse selection copies it and the program goes on; without one it
//              ends the program as the interrupt key
//   end        keys typed ahead past the end never restart (30 ms apart, and Enter twice at the
//              last key wait), the cursor is hidden after the end, a later Enter restarts
//   escape     Esc and the key after it are two keys, however soon the second follows
//   idle       no timer callback while the program waits at a prompt
//   early      keys typed while xterm.js, and then the program, are still on their way reach
//              the program
//   restarts   100 restarts after 50 leave the renderer's memory where it was (under 10 MB more)
//   compose    Alt held with keypad digits composes the character by its decimal code
// Prints what it saw; exit status 1 on a fault.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const puppeteer = require("puppeteer-core");

const PROMPT = "hosszat: ";
// The prompt as a row shows it before anything is typed (without its trailing blank).
const PROMPT_SHOWN = "hosszat:";
const TYPES = {".html": "text/html", ".js": "text/javascript", ".css": "text/css",
               ".wasm": "application/wasm"};

function serve(folder) {
  const server = http.createServer((request, response) => {
    const file = path.join(folder, path.normalize(decodeURIComponent(
        new URL(request.url, "http://x").pathname)));
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, {"Content-Type": TYPES[path.extname(file)] || "text/plain"});
      response.end(data);
    });
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// name: [key, code, windows key code, text, location]
const KEYS = {
  Enter: ["Enter", "Enter", 13, "\r"], Escape: ["Escape", "Escape", 27],
  Insert: ["Insert", "Insert", 45], Control: ["Control", "ControlLeft", 17],
  Shift: ["Shift", "ShiftLeft", 16], Alt: ["Alt", "AltLeft", 18],
};
for (const digit of "0123456789") {
  KEYS[digit] = [digit, "Digit" + digit, 48 + +digit, digit];
  KEYS["Numpad" + digit] = [digit, "Numpad" + digit, 96 + +digit, digit, 3];
}
for (const letter of "abcdefghijklmnopqrstuvwxyz") {
  KEYS[letter] = [letter, "Key" + letter.toUpperCase(), letter.toUpperCase().charCodeAt(0), letter];
}
const MODIFIER_BITS = {Alt: 1, Control: 2, Shift: 8};

class Page {
  static async open(folder, options = {}) {
    const self = new Page();
    self.server = await serve(folder);
    self.origin = `http://127.0.0.1:${self.server.address().port}`;
    self.browser = await puppeteer.launch({
      executablePath: process.env.CHROMIUM,
      headless: true,
      args: ["--no-sandbox", "--disable-gpu", "--window-size=900,700"],
    });
    await self.browser.defaultBrowserContext().overridePermissions(
        self.origin, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
    self.page = await self.browser.newPage();
    self.errors = [];
    self.page.on("pageerror", (error) => self.errors.push(String(error)));
    self.page.on("console", (message) => {
      if (message.type() === "error") self.errors.push(message.text());
    });
    await self.page.setViewport({width: 900, height: 700});
    if (options.beforeLoad) await self.page.evaluateOnNewDocument(options.beforeLoad);
    if (options.holdBack) await self.holdBack(options.holdBack);
    self.client = await self.page.createCDPSession();
    const loaded = self.page.goto(self.origin + "/haromszog.html");
    if (options.whileLoading) await options.whileLoading(self);
    await loaded;
    await self.waitText(PROMPT_SHOWN);
    return self;
  }

  // The requests for each file named in `held` wait that many ms before they go out.
  async holdBack(held) {
    await this.page.setRequestInterception(true);
    this.page.on("request", (request) => {
      const ms = held[request.url().split("/").pop()];
      if (ms !== undefined) {
        setTimeout(() => request.continue(), ms);
      } else {
        request.continue();
      }
    });
  }

  async key(type, name, modifiers) {
    const [key, code, keyCode, text, location] = KEYS[name];
    const event = {type, key, code, windowsVirtualKeyCode: keyCode,
                   nativeVirtualKeyCode: keyCode, modifiers, location: location || 0};
    if (type === "keyDown") {
      if (text !== undefined && (modifiers & ~MODIFIER_BITS.Shift) === 0) {
        event.text = text;
        event.unmodifiedText = text;
      } else {
        event.type = "rawKeyDown";
      }
    }
    await this.client.send("Input.dispatchKeyEvent", event);
  }

  // Each of `keys` pressed and released, `gap` ms apart; "Control+v" and the like hold the
  // modifiers around the key.
  async press(keys, gap = 20) {
    for (const chord of keys) {
      const parts = chord.split("+");
      const name = parts.pop();
      let modifiers = 0;
      for (const held of parts) {
        modifiers |= MODIFIER_BITS[held];
        await this.key("keyDown", held, modifiers);
      }
      await this.key("keyDown", name, modifiers);
      await this.key("keyUp", name, modifiers);
      for (const held of parts.reverse()) {
        modifiers &= ~MODIFIER_BITS[held];
        await this.key("keyUp", held, modifiers);
      }
      await sleep(gap);
    }
  }

  rows() {
    return this.page.evaluate(() => {
      const buffer = window.term.buffer.active;
      const rows = [];
      for (let y = 0; y < window.term.rows; ++y) {
        rows.push(buffer.getLine(buffer.viewportY + y).translateToString(true));
      }
      return rows;
    });
  }

  // The row the cursor is on, from its start.
  async cursorRow() {
    const rows = await this.rows();
    const y = await this.page.evaluate(() => window.term.buffer.active.cursorY);
    return rows[y];
  }

  waitText(text, ms = 20000) {
    return this.page.waitForFunction((wanted) => {
      const buffer = window.term.buffer.active;
      for (let y = 0; y < window.term.rows; ++y) {
        if (buffer.getLine(buffer.viewportY + y).translateToString(true).includes(wanted)) {
          return true;
        }
      }
      return false;
    }, {timeout: ms, polling: 10}, text);
  }

  waitRowEnd(text, ms = 5000) {
    return this.page.waitForFunction((wanted) => {
      const buffer = window.term.buffer.active;
      return buffer.getLine(buffer.viewportY + buffer.cursorY).translateToString(true)
          .endsWith(wanted);
    }, {timeout: ms, polling: 10}, text).catch(() => {});
  }

  status() {
    return this.page.evaluate(() => window.haromszogExitStatus);
  }

  // The clipboard's text once it is `text`, or as it is after `ms`: a copy reaches it later
  // than the key that made it on a loaded machine.
  async clipboardOnceItHolds(text, ms = 5000) {
    const deadline = Date.now() + ms;
    for (;;) {
      const held = await this.page.evaluate(() => navigator.clipboard.readText());
      if (held === text || Date.now() > deadline) return held;
      await sleep(20);
    }
  }

  async waitExit(ms = 10000) {
    await this.page.waitForFunction(() => window.haromszogExitStatus !== undefined,
                                    {timeout: ms, polling: 10});
    return this.status();
  }

  // The page's CSS pixel of a terminal cell's middle.
  cellPoint(column, row) {
    return this.page.evaluate((x, y) => {
      const screen = document.querySelector("#terminal .xterm-screen").getBoundingClientRect();
      const width = screen.width / window.term.cols;
      const height = screen.height / window.term.rows;
      return [screen.left + (x + 0.5) * width, screen.top + (y + 0.5) * height];
    }, column, row);
  }

  async close() {
    await this.browser.close();
    this.server.close();
  }
}

const problems = [];
function expect(condition, what) {
  console.log((condition ? "ok: " : "FAULT: ") + what);
  if (!condition) problems.push(what);
}

const SCENARIOS = {
  async paste(page) {
    await page.page.evaluate(() => navigator.clipboard.writeText("77"));
    await page.press(["1", "2", "Control+v", "3"]);
    await page.waitRowEnd(PROMPT + "12773");
    let row = await page.cursorRow();
    expect(row.endsWith(PROMPT + "12773"), `1 2 Ctrl+V 3 with "77" on the clipboard: ${row}`);
    await page.press(["Shift+Insert"]);
    await page.waitRowEnd("1277377");
    row = await page.cursorRow();
    expect(row.endsWith(PROMPT + "1277377"), `then Shift+Insert: ${row}`);
    await page.press(["Enter"]);
    await page.waitText("2. oldalanak");
    expect(await page.status() === undefined, "the pasted side is taken: the program goes on");
  },

  async copy(page) {
    // The mouse drags over "hosszat" on the first prompt's row.
    const rows = await page.rows();
    const y = rows.findIndex((row) => row.includes(PROMPT));
    const x = rows[y].indexOf("hosszat");
    const [fromX, fromY] = await page.cellPoint(x, y);
    const [toX, toY] = await page.cellPoint(x + 7, y);
    await page.page.mouse.move(fromX - 2, fromY);
    await page.page.mouse.down();
    await page.page.mouse.move(toX, toY, {steps: 5});
    await page.page.mouse.up();
    const selected = await page.page.evaluate(() => window.term.getSelection());
    expect(selected === "hosszat", `the mouse selected ${JSON.stringify(selected)}`);
    await page.page.evaluate(() => navigator.clipboard.writeText("nothing"));
    await page.press(["Control+c"]);
    const copied = await page.clipboardOnceItHolds("hosszat");
    expect(copied === "hosszat", `Ctrl+C with the selection copied ${JSON.stringify(copied)}`);
    expect(await page.status() === undefined, "and the program goes on");
    // Where the page lacks the clipboard's interface (served without https), the browser copies.
    await page.page.evaluate(async () => {
      await navigator.clipboard.writeText("nothing");
      Object.defineProperty(navigator.clipboard, "writeText", {value: undefined});
    });
    await page.press(["Control+c"]);
    const copiedByBrowser = await page.clipboardOnceItHolds("hosszat");
    expect(copiedByBrowser === "hosszat", "the same without the clipboard's interface: " +
           JSON.stringify(copiedByBrowser));
    expect(await page.status() === undefined, "and the program goes on");
    await page.press(["4"]);
    await page.waitRowEnd(PROMPT + "4");
    expect((await page.cursorRow()).endsWith(PROMPT + "4"), "a key typed after it is taken");
    // A click drops the selection; Ctrl+C is then the interrupt key.
    await page.page.mouse.click(fromX, fromY);
    expect(!await page.page.evaluate(() => window.term.hasSelection()), "a click drops it");
    await page.press(["Control+c"]);
    const status = await page.waitExit();
    expect(status === 130, `Ctrl+C without a selection ends the program: ${status}`);
  },

  async end(page) {
    const cursorHidden = () => page.page.evaluate(() => window.term._core.coreService.isCursorHidden);
    expect(!await cursorHidden(), "the cursor shows while the program waits for a key");
    await page.press(["a", "b", "c", "Enter", "7", "Enter"], 30);
    // (A restart would take the exit status away again: none is then seen.)
    const status = await page.waitExit().catch(() => "none");
    // The typist's next key, which comes right behind the end.
    await page.press(["Enter"]);
    await sleep(1600);
    let rows = (await page.rows()).join("\n");
    expect(status === 106 && await page.status() === 106,
           `abc Enter 7 Enter Enter 30 ms apart: exit status ${status}, then ` +
           `${await page.status()}`);
    expect(rows.includes("Runtime error 106"), "the report stays on the terminal");
    expect(await cursorHidden(), "the cursor is hidden after the end");
    // Now the end has been seen: Enter starts the program again.
    await page.press(["Enter"]);
    await page.waitText(PROMPT_SHOWN);
    await sleep(100);
    expect(await page.status() === undefined && !await cursorHidden(),
           "Enter pressed once the end is on the terminal starts it again, with its cursor");
    // Enter twice at the last key wait: the first ends the program, the second was typed ahead.
    await page.press(["3", "Enter", "4", "Enter", "5", "Enter", "4", "Enter"]);
    await page.waitText("Kilepeshez");
    await page.press(["Enter", "Enter"], 30);
    const second = await page.waitExit().catch(() => "none");
    await page.press(["Enter"]);  // and a third right behind the end
    await sleep(1600);
    rows = (await page.rows()).join("\n");
    expect(second === 0 && await page.status() === 0 && rows.includes("12.00"),
           `Enter twice quickly at the last key wait: status ${second}, the results stay`);
    await page.page.click("#restart");
    await page.waitText(PROMPT_SHOWN);
    expect(await page.status() === undefined, "the restart button starts it at once");
  },

  async escape(page) {
    await page.press(["4", "Escape", "5"], 20);
    await page.waitRowEnd(PROMPT + "5");
    const row = await page.cursorRow();
    expect(row.endsWith(PROMPT + "5"), `4 Esc 5, 20 ms apart, leaves only the 5: ${row}`);
  },

  async idle(page) {
    await sleep(500);
    const before = await page.page.evaluate(() => window.timerCallbacks);
    await sleep(2000);
    const after = await page.page.evaluate(() => window.timerCallbacks);
    expect(after - before <= 4,
           `timer and animation frame callbacks in 2 s at a prompt: ${after - before}`);
    await page.press(["8"]);
    await page.waitRowEnd(PROMPT + "8");
    expect((await page.cursorRow()).endsWith(PROMPT + "8"), "a key still comes through");
  },

  async early(page) {
    await page.waitRowEnd(PROMPT + "998");
    const row = await page.cursorRow();
    expect(row.endsWith(PROMPT + "998"),
           `99 typed while xterm.js was on its way, 8 while the program was: ${row}`);
  },

  async restarts(page) {
    const renderer = async () => {
      await page.client.send("HeapProfiler.collectGarbage");
      await sleep(200);
      await page.client.send("HeapProfiler.collectGarbage");
      return rendererMegabytes(page.browser.process().pid);
    };
    const run = async () => {
      await page.page.evaluate(() => window.term.input("\x03", true));
      await page.waitExit();
      await page.page.click("#restart");
      await page.waitText(PROMPT_SHOWN);
    };
    // On a loaded machine the renderer still grows once over its first runs (after 5 of them it
    // was once 25 MB below its usual size, and back there after 100 more): the baseline waits.
    for (let i = 0; i < 50; ++i) await run();
    const before = await renderer();
    for (let i = 0; i < 100; ++i) await run();
    const after = await renderer();
    expect(after - before < 10, `the renderer after 100 restarts: ${before.toFixed(1)} MB, then ` +
           `${after.toFixed(1)} MB`);
  },

  async compose(page) {
    const compose = async (digits) => {
      await page.key("keyDown", "Alt", 1);
      for (const digit of digits) {
        await page.key("keyDown", "Numpad" + digit, 1);
        await page.key("keyUp", "Numpad" + digit, 1);
        await sleep(10);
      }
      await page.key("keyUp", "Alt", 0);
      await sleep(20);
    };
    await compose("65");
    await page.waitRowEnd(PROMPT + "A");
    expect((await page.cursorRow()).endsWith(PROMPT + "A"), "Alt with keypad 6 5 types A");
    await compose("256");
    await compose("300");
    await page.waitRowEnd(PROMPT + "A,");
    const row = await page.cursorRow();
    expect(row.endsWith(PROMPT + "A,"), `then 2 5 6 types nothing, 3 0 0 a comma: ${row}`);
  },
};

// Resident memory of the browser's renderers (the page's), in MB.
function rendererMegabytes(browserPid) {
  let total = 0;
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const command = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8");
      if (!command.includes("--type=renderer")) continue;
      if (!isDescendant(Number(entry), browserPid)) continue;
      const status = fs.readFileSync(`/proc/${entry}/status`, "utf8");
      total += Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
    } catch (error) {
      // gone meanwhile
    }
  }
  return total;
}

function isDescendant(pid, ancestor) {
  while (pid > 1) {
    if (pid === ancestor) return true;
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    pid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  }
  return false;
}

// Counts every timer and animation frame callback the page runs, from before its scripts.
function countTimerCallbacks() {
  window.timerCallbacks = 0;
  const counted = (callback) => function () {
    window.timerCallbacks++;
    return callback.apply(this, arguments);
  };
  for (const name of ["setTimeout", "setInterval", "requestAnimationFrame",
                      "requestIdleCallback"]) {
    const original = window[name];
    if (original === undefined) continue;
    window[name] = function (callback, ...rest) {
      return original.call(window, typeof callback === "function" ? counted(callback) : callback,
                           ...rest);
    };
  }
}

async function main() {
  const [folder, scenario] = process.argv.slice(2);
  if (!SCENARIOS[scenario]) throw new Error("no scenario " + scenario);
  const options = {};
  if (scenario === "idle") options.beforeLoad = countTimerCallbacks;
  // However slow the machine, the key pressed right behind the end is typed ahead.
  if (scenario === "end") {
    options.beforeLoad = () => {
      window.haromszogTypedAheadMs = 1500;
    };
  }
  if (scenario === "early") {
    // First the terminal widget's script is slow to come, then the program itself.
    options.holdBack = {"xterm.js": 1500, "haromszog.wasm": 1500};
    options.whileLoading = async (page) => {
      // No page can take a key before its first script runs: the keys go once it keeps them,
      // while the widget is still held back.
      await page.page.waitForFunction(() => Array.isArray(window.haromszogEarlyKeys),
                                      {polling: 10});
      expect(await page.page.evaluate(() => window.term === undefined),
             "the widget is still on its way when 99 is typed");
      await page.press(["9", "9"], 30);
      await page.page.waitForFunction(() => window.term !== undefined, {polling: 10});
      await page.press(["8"], 30);
    };
  }
  const page = await Page.open(folder, options);
  try {
    await SCENARIOS[scenario](page);
    expect(page.errors.length === 0, `no error in the page ${JSON.stringify(page.errors)}`);
  } finally {
    await page.close();
  }
  process.exit(problems.length > 0 ? 1 : 0);
}

main().catch((error) => {
  console.log(String(error && error.stack || error));
  process.exit(1);
});
