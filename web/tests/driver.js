// Test-only: headless Chromium showing the program's page, typed with real browser key events.
//
// Usage: CHROMIUM=BROWSER node driver.js URL [--bare]
//
// Opens the page and waits for the program's first prompt (with --bare: any page, without
// waiting), then reads one JSON command a line on standard input and answers each with one
// JSON line:
//   {"keys": [name, ...], "delay_ms": n}  presses and releases each key (a name of KEYS, or
//                                         "Control+c"), n ms apart
//   {"input": text}                       text as the terminal widget sends it for typed keys
//                                         (its own input path, without key events: quick)
//   {"wait_exit": ms}                     until the program has ended: its exit status, and the
//                                         page's exit-status element
//   {"wait_text": text, "ms": ms}         until the terminal shows the text
//   {"screen": true}                      every cell of the terminal (its character and its
//                                         colours as a console attribute), and the cursor
//   {"stream": true}                      the bytes the page has written to the terminal since
//                                         the program last started, in base64
//   {"restart": true}                     clicks the page's restart button
//   {"state": true}                       what the page shows of itself: the focus, window.term,
//                                         the exit status, the requests and the page's errors
//   {"timing": true}                      navigation start to the first prompt, in ms
//   {"timers": true}                      how many timer and animation frame callbacks the
//                                         page has run since it loaded
//   {"echo": name}                        presses the key: the ms from its keydown event to the
//                                         terminal's having drawn the next write (its echo)
//   {"screenshot": path}                  a PNG of the terminal and what is below it
// It prints {"ready": version} once the program has drawn its first prompt.
"use strict";
const puppeteer = require("puppeteer-core");
const readline = require("readline");

// name: [key, code, windows key code, text]
const KEYS = {
  Return: ["Enter", "Enter", 13, "\r"], BackSpace: ["Backspace", "Backspace", 8],
  Delete: ["Delete", "Delete", 46], Escape: ["Escape", "Escape", 27],
  Tab: ["Tab", "Tab", 9, "\t"], space: [" ", "Space", 32, " "],
  Left: ["ArrowLeft", "ArrowLeft", 37], Right: ["ArrowRight", "ArrowRight", 39],
  Home: ["Home", "Home", 36], End: ["End", "End", 35], Insert: ["Insert", "Insert", 45],
  minus: ["-", "Minus", 189, "-"], plus: ["+", "Equal", 187, "+"],
  period: [".", "Period", 190, "."], comma: [",", "Comma", 188, ","],
  Control: ["Control", "ControlLeft", 17],
};
for (const digit of "0123456789") KEYS[digit] = [digit, "Digit" + digit, 48 + +digit, digit];
for (const letter of "abcdefghijklmnopqrstuvwxyz") {
  const upper = letter.toUpperCase();
  KEYS[letter] = [letter, "Key" + upper, upper.charCodeAt(0), letter];
}

async function press(client, name) {
  const chord = name.split("+");
  const control = chord.length === 2 && chord[0] === "Control";
  const [key, code, keyCode, text] = KEYS[control ? chord[1] : name] || [];
  if (key === undefined) throw new Error("no key named " + name);
  const modifiers = control ? 2 : 0;
  if (control) {
    await client.send("Input.dispatchKeyEvent", {type: "rawKeyDown", key: "Control",
      code: "ControlLeft", windowsVirtualKeyCode: 17, modifiers: 2});
  }
  const down = {type: text !== undefined && !control ? "keyDown" : "rawKeyDown", key, code,
                windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode, modifiers};
  if (down.type === "keyDown") {
    down.text = text;
    down.unmodifiedText = text;
  }
  await client.send("Input.dispatchKeyEvent", down);
  await client.send("Input.dispatchKeyEvent", {type: "keyUp", key, code,
    windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode, modifiers});
  if (control) {
    await client.send("Input.dispatchKeyEvent", {type: "keyUp", key: "Control",
      code: "ControlLeft", windowsVirtualKeyCode: 17, modifiers: 0});
  }
}

// Installed before the page's scripts run: every write to the terminal is kept, from the
// program's start on, the moment its first prompt is on the terminal is noted, and the timer
// callbacks are counted.
function watchTerminal() {
  window.writtenBytes = [];
  window.requested = [];
  window.timerCallbacks = 0;
  for (const name of ["setTimeout", "setInterval", "requestAnimationFrame",
                      "requestIdleCallback"]) {
    const original = window[name];
    if (original === undefined) continue;
    window[name] = function (callback, ...rest) {
      const counted = typeof callback !== "function" ? callback : function () {
        window.timerCallbacks++;
        return callback.apply(this, arguments);
      };
      return original.call(window, counted, ...rest);
    };
  }
  let terminalClass;
  Object.defineProperty(window, "Terminal", {
    configurable: true,
    get: () => terminalClass,
    set: (value) => {
      terminalClass = value;
      const write = value.prototype.write;
      const reset = value.prototype.reset;
      value.prototype.reset = function () {
        window.writtenBytes = [];
        return reset.call(this);
      };
      value.prototype.write = function (data, callback) {
        for (const byte of data) window.writtenBytes.push(byte);
        const sinceKey = window.keyDownAt;
        window.keyDownAt = undefined;
        return write.call(this, data, () => {
          if (sinceKey !== undefined) window.echoMs = performance.now() - sinceKey;
          if (window.firstPromptMs === undefined && this.buffer.active.getLine(6) &&
              this.buffer.active.getLine(6).translateToString(true).includes("hosszat:")) {
            window.firstPromptMs = performance.now();
          }
          if (callback) callback();
        });
      };
    },
  });
}

// Console attributes of the 16 colours: ANSI's order is not the console's.
function screenCells() {
  const WINDOWS_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7];
  const colour = (palette, index, fallback) =>
    palette ? (WINDOWS_OF_ANSI[index & 7] | (index & 8)) : fallback;
  const buffer = window.term.buffer.active;
  const rows = [];
  const attributes = [];
  for (let y = 0; y < window.term.rows; ++y) {
    const line = buffer.getLine(buffer.viewportY + y);
    let text = "";
    for (let x = 0; x < window.term.cols; ++x) {
      const cell = line.getCell(x);
      text += cell.getChars() || " ";
      const fg = colour(cell.isFgPalette(), cell.getFgColor(), 7);
      const bg = colour(cell.isBgPalette(), cell.getBgColor(), 0);
      attributes.push(fg | (bg << 4));
    }
    rows.push(text);
  }
  return {rows, attributes, cursor: [buffer.cursorX, buffer.cursorY]};
}

async function main() {
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM,
    headless: true,
    // The harness runs as root in CI, where Chromium's sandbox cannot start.
    args: ["--no-sandbox", "--disable-gpu", "--window-size=900,700"],
  });
  const page = await browser.newPage();
  const errors = [];
  const requests = [];
  page.on("console", (message) => {
    process.stderr.write("page: " + message.text() + "\n");
    if (message.type() === "error") errors.push(message.text());
  });
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("request", (request) => requests.push(request.url()));
  await page.setViewport({width: 900, height: 700});
  await page.evaluateOnNewDocument(watchTerminal);
  await page.goto(process.argv[2]);
  const bare = process.argv[3] === "--bare";
  if (!bare) {
    await page.waitForFunction(() => window.firstPromptMs !== undefined, {timeout: 30000});
  }
  const client = await page.createCDPSession();
  const say = (answer) => process.stdout.write(JSON.stringify(answer) + "\n");
  say({ready: await browser.version()});
  const lines = readline.createInterface({input: process.stdin});
  for await (const line of lines) {
    const command = JSON.parse(line);
    try {
      if (command.keys) {
        for (const name of command.keys) {
          await press(client, name);
          // A lone Esc is told from a key sequence by the time until the next byte.
          const pause = name === "Escape" ? 150 : command.delay_ms || 20;
          await new Promise((done) => setTimeout(done, pause));
        }
        say({ok: true});
      } else if (command.input !== undefined) {
        await page.evaluate((text) => window.term.input(text, true), command.input);
        say({ok: true});
      } else if (command.wait_exit) {
        await page.waitForFunction(() => window.haromszogExitStatus !== undefined,
                                   {timeout: command.wait_exit, polling: 10});
        say(await page.evaluate(() => ({
          status: window.haromszogExitStatus,
          shown: document.getElementById("exit-status").textContent,
          visible: !document.getElementById("ended").hidden,
        })));
      } else if (command.wait_text) {
        await page.waitForFunction((text) => {
          const buffer = window.term.buffer.active;
          for (let y = 0; y < window.term.rows; ++y) {
            if (buffer.getLine(y).translateToString(true).includes(text)) return true;
          }
          return false;
        }, {timeout: command.ms || 10000, polling: 10}, command.wait_text);
        say({ok: true});
      } else if (command.screen) {
        say(await page.evaluate(screenCells));
      } else if (command.stream) {
        const bytes = await page.evaluate(() => window.writtenBytes);
        say({stream: Buffer.from(bytes).toString("base64")});
      } else if (command.restart) {
        await page.click("#restart");
        say({status: await page.evaluate(() => window.haromszogExitStatus)});
      } else if (command.state) {
        say(await page.evaluate(() => ({
          focused: document.activeElement !== null &&
              document.getElementById("terminal").contains(document.activeElement),
          term: typeof window.term === "object" && window.term.cols === 80 &&
              window.term.rows === 25,
          status: window.haromszogExitStatus === undefined ? "undefined" :
              window.haromszogExitStatus,
          endedHidden: document.getElementById("ended").hidden,
        })).then((state) => Object.assign(state, {requests, errors})));
      } else if (command.timers) {
        say({timers: await page.evaluate(() => window.timerCallbacks)});
      } else if (command.timing) {
        say({first_prompt_ms: await page.evaluate(() => window.firstPromptMs)});
      } else if (command.echo) {
        await page.evaluate(() => {
          window.echoMs = undefined;
          window.addEventListener("keydown", () => { window.keyDownAt = performance.now(); },
                                  {capture: true, once: true});
        });
        await press(client, command.echo);
        await page.waitForFunction(() => window.echoMs !== undefined, {timeout: 5000, polling: 1});
        say({echo_ms: await page.evaluate(() => window.echoMs)});
      } else if (command.screenshot) {
        const shown = await page.$("main");
        await shown.screenshot({path: command.screenshot});
        say({ok: true});
      }
    } catch (error) {
      say({error: String(error)});
    }
  }
  await browser.close();
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack || error) + "\n");
  process.exit(1);
});
