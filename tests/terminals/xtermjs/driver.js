// Test-only: headless Chromium showing the xterm.js page, typed with real browser key events.
//
// Usage: CHROMIUM=BROWSER node driver.js URL
//
// Reads one JSON command a line on standard input and answers each with one JSON line:
//   {"keys": [step, ...], "delay_ms": n}  types the steps ("name" pressed and released,
//                                         "+name" held down, "-name" released)
//   {"screen": true}                      the rows of the screen, from xterm.js's buffer
//   {"screenshot": path}                  a PNG of the page
// It prints {"ready": version} once the page is connected to the bridge.
//
// Keys go through the browser's own input pipeline (the DevTools protocol's key events), as
// Chromium on Linux reports a PC keyboard: the keypad's digit keys give digits with Num Lock
// on and its navigation keys with Num Lock off, which the driver tracks as the system does.
"use strict";
const puppeteer = require("puppeteer-core");
const readline = require("readline");

// name: [key, code, windows key code, location, text]
const KEYS = {
  Escape: ["Escape", "Escape", 27, 0], Return: ["Enter", "Enter", 13, 0, "\r"],
  BackSpace: ["Backspace", "Backspace", 8, 0], Tab: ["Tab", "Tab", 9, 0, "\t"],
  space: [" ", "Space", 32, 0, " "], minus: ["-", "Minus", 189, 0, "-"],
  period: [".", "Period", 190, 0, "."],
  Shift_L: ["Shift", "ShiftLeft", 16, 1], Shift_R: ["Shift", "ShiftRight", 16, 2],
  Control_L: ["Control", "ControlLeft", 17, 1], Control_R: ["Control", "ControlRight", 17, 2],
  Alt_L: ["Alt", "AltLeft", 18, 1], Alt_R: ["Alt", "AltRight", 18, 2],
  Caps_Lock: ["CapsLock", "CapsLock", 20, 0], Num_Lock: ["NumLock", "NumLock", 144, 0],
  F1: ["F1", "F1", 112, 0], Home: ["Home", "Home", 36, 0], End: ["End", "End", 35, 0],
  Up: ["ArrowUp", "ArrowUp", 38, 0], Down: ["ArrowDown", "ArrowDown", 40, 0],
  Left: ["ArrowLeft", "ArrowLeft", 37, 0], Right: ["ArrowRight", "ArrowRight", 39, 0],
  KP_Enter: ["Enter", "NumpadEnter", 13, 3, "\r"], KP_Divide: ["/", "NumpadDivide", 111, 3, "/"],
};
for (const digit of "0123456789") KEYS[digit] = [digit, "Digit" + digit, 48 + +digit, 0, digit];
for (const letter of "abcqx") {
  KEYS[letter] = [letter, "Key" + letter.toUpperCase(), letter.toUpperCase().charCodeAt(0), 0,
                  letter];
}
// The keypad's digit keys with Num Lock off: [key, windows key code].
const KEYPAD_NAVIGATION = {
  0: ["Insert", 45], 1: ["End", 35], 2: ["ArrowDown", 40], 3: ["PageDown", 34],
  4: ["ArrowLeft", 37], 5: ["Clear", 12], 6: ["ArrowRight", 39], 7: ["Home", 36],
  8: ["ArrowUp", 38], 9: ["PageUp", 33],
};
const MODIFIER_BITS = {Alt: 1, Control: 2, Shift: 8};

let numLock = false;
let modifiers = 0;

function describe(name) {
  const keypad = /^KP_([0-9])$/.exec(name);
  if (keypad) {
    const digit = keypad[1];
    if (numLock) return [digit, "Numpad" + digit, 96 + +digit, 3, digit];
    const [key, keyCode] = KEYPAD_NAVIGATION[digit];
    return [key, "Numpad" + digit, keyCode, 3];
  }
  const known = KEYS[name];
  if (!known) throw new Error("no key named " + name);
  return known;
}

async function send(client, type, name) {
  const [key, code, keyCode, location, text] = describe(name);
  const bit = MODIFIER_BITS[key] || 0;
  if (type === "keyDown") modifiers |= bit;
  // Ctrl and Alt make no text; Shift is folded into the text the layout gives.
  const typed = text !== undefined && !(modifiers & (MODIFIER_BITS.Control | MODIFIER_BITS.Alt));
  const event = {type: type === "keyDown" && typed ? "keyDown" : type, key, code,
                 windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode, location,
                 modifiers};
  if (type === "keyDown" && typed) {
    event.text = text;
    event.unmodifiedText = text;
  } else if (type === "keyDown") {
    event.type = "rawKeyDown";
  }
  if (location === 3) event.isKeypad = true;
  await client.send("Input.dispatchKeyEvent", event);
  if (type === "keyUp") modifiers &= ~bit;
  if (type === "keyDown" && key === "NumLock") numLock = !numLock;
}

async function typeKeys(client, steps, delayMs) {
  for (const step of steps) {
    if (step.startsWith("+")) {
      await send(client, "keyDown", step.slice(1));
    } else if (step.startsWith("-")) {
      await send(client, "keyUp", step.slice(1));
    } else {
      await send(client, "keyDown", step);
      await send(client, "keyUp", step);
    }
    await new Promise((done) => setTimeout(done, delayMs));
  }
}

async function main() {
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM,
    headless: true,
    // The harness runs as root in CI, where Chromium's sandbox cannot start.
    args: ["--no-sandbox", "--disable-gpu", "--window-size=900,600"],
  });
  const page = await browser.newPage();
  page.on("console", (message) => process.stderr.write("page: " + message.text() + "\n"));
  page.on("pageerror", (error) => process.stderr.write("page error: " + error + "\n"));
  await page.setViewport({width: 900, height: 600});
  await page.goto(process.argv[2]);
  await page.waitForFunction(() => window.connected === true, {timeout: 30000});
  const client = await page.createCDPSession();
  const version = await browser.version();
  const say = (answer) => process.stdout.write(JSON.stringify(answer) + "\n");
  say({ready: version});
  const lines = readline.createInterface({input: process.stdin});
  for await (const line of lines) {
    const command = JSON.parse(line);
    try {
      if (command.keys) {
        await typeKeys(client, command.keys, command.delay_ms || 15);
        say({ok: true, num_lock: numLock});
      } else if (command.screen) {
        say({rows: await page.evaluate(() => window.screenRows())});
      } else if (command.screenshot) {
        await page.screenshot({path: command.screenshot});
        say({ok: true});
      } else if (command.num_lock !== undefined) {
        say({num_lock: numLock});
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
