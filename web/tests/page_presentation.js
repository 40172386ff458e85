// Test-only: how the page presents its terminal, in headless Chromium with real key, mouse and
// touch events.
//
// Usage: CHROMIUM=BROWSER node page_presentation.js URL CHECK
//
// CHECK is one of
//   screen_reader  the accessibility tree holds the prompts, the typed text, the results and
//                  a run-time error's report, and the live region announces what the program
//                  writes
//   fit            on a phone (390x844, touch) and in narrow windows the 80 columns fit the
//                  width, drawn at a smaller font size rather than scaled as a picture, and
//                  back at full size in a wide window; a tap on the terminal gives it the
//                  keyboard
//   focus          a heading and a line on the program, the frame and the sign of the focus,
//                  and Shift+Tab leaving the terminal without reaching the program
// Prints each problem found on a line of its own; exits 1 if there was one.
"use strict";
const puppeteer = require("puppeteer-core");

const FIRST_PROMPT = "Adja meg a haromszog 1. oldalanak a hosszat:";
const problems = [];
const expect = (ok, text) => { if (!ok) problems.push(text); };

async function openPage(browser, viewport) {
  const page = await browser.newPage();
  page.on("pageerror", (error) => problems.push("page error: " + error));
  await page.setViewport(viewport);
  await page.goto(process.argv[2]);
  await waitForText(page, FIRST_PROMPT);
  return page;
}

async function waitForText(page, text) {
  await page.waitForFunction((wanted) => {
    const buffer = window.term && window.term.buffer.active;
    if (!buffer) return false;
    for (let y = 0; y < window.term.rows; ++y) {
      if (buffer.getLine(y).translateToString(true).includes(wanted)) return true;
    }
    return false;
  }, {timeout: 30000, polling: 10}, text);
}

async function typeKeys(page, keys) {
  for (const key of keys) {
    await page.keyboard.press(key);
    await new Promise((done) => setTimeout(done, 20));
  }
}

// The names of the accessibility tree's nodes, as a screen reader gets them.
async function accessibleNames(page) {
  const client = await page.createCDPSession();
  const {nodes} = await client.send("Accessibility.getFullAXTree");
  await client.detach();
  return nodes.filter((node) => !node.ignored && node.name && node.name.value)
              .map((node) => node.name.value.replace(/\s+/g, " ").trim());
}

// What the live region has announced since the last key, once it holds the text (it is
// filled a moment after the terminal has drawn).
async function liveRegion(page, wanted) {
  const read = () => document.querySelector(".xterm .live-region[aria-live]").textContent;
  await page.waitForFunction((text) => document.querySelector(".xterm .live-region[aria-live]")
                                 .textContent.includes(text),
                             {timeout: 5000, polling: 10}, wanted).catch(() => {});
  return page.evaluate(read);
}

// The accessibility tree is updated after the terminal has drawn: wait until a node says it.
async function waitForNode(page, pattern, what) {
  const deadline = Date.now() + 5000;
  let names = [];
  while (Date.now() < deadline) {
    names = await accessibleNames(page);
    if (names.some((name) => pattern.test(name))) return;
    await new Promise((done) => setTimeout(done, 50));
  }
  problems.push(`no node of the accessibility tree reads ${what} (${pattern}); it has: ` +
                JSON.stringify(names.slice(0, 40)));
}

async function checkScreenReader(browser) {
  const page = await openPage(browser, {width: 900, height: 900});
  await waitForNode(page, /Adja meg a haromszog 1\. oldalanak a hosszat:$/, "the first prompt");
  await typeKeys(page, ["3"]);
  await waitForNode(page, /1\. oldalanak a hosszat: 3$/, "the typed side");
  await typeKeys(page, ["Enter"]);
  await waitForText(page, "2. oldalanak");
  const announced = await liveRegion(page, "2. oldalanak");
  expect(announced.includes("Adja meg a haromszog 2. oldalanak a hosszat:"),
         `after Enter the live region announces ${JSON.stringify(announced)}, not the prompt`);
  await typeKeys(page, ["4", "Enter", "5", "Enter", "4", "Enter"]);
  await waitForText(page, "Kilepeshez");
  await waitForNode(page, /A haromszog kerulete: +12\.00 egyseg/, "the perimeter");
  await waitForNode(page, /A haromszog terulete: +6\.00 egyseg/, "the area");
  const results = await liveRegion(page, "Kilepeshez");
  expect(results.includes("kerulete:") && results.includes("terulete:") &&
         results.includes("Kilepeshez nyomjon meg egy billentyut"),
         `the live region announces ${JSON.stringify(results)}, not the results`);
  // The echo of a typed key is not announced again: the reader has spoken the key already.
  await page.close();

  const failing = await openPage(browser, {width: 900, height: 900});
  await typeKeys(failing, ["1", "2", "a", "b", "c", "Enter"]);
  await failing.waitForFunction(() => window.haromszogExitStatus !== undefined,
                                {timeout: 20000, polling: 10});
  await waitForNode(failing, /^Runtime error 106 at \$[0-9A-F]{8}/, "the report");
  const report = await liveRegion(failing, "Runtime error");
  expect(/Runtime error 106 at \$[0-9A-F]{8}/.test(report),
         `the live region announces ${JSON.stringify(report)}, not the report`);
  await failing.close();
}

// What the viewport shows of the terminal and how it is drawn.
const layout = (page) => page.evaluate(() => {
  const screen = window.term.element.querySelector(".xterm-screen").getBoundingClientRect();
  let transformed = null;
  for (let e = window.term.element; e !== null; e = e.parentElement) {
    const transform = getComputedStyle(e).transform;
    if (transform !== "none") transformed = `${e.tagName}#${e.id}: ${transform}`;
  }
  return {left: screen.left, right: screen.right, top: screen.top, bottom: screen.bottom,
          viewport: document.documentElement.clientWidth,
          scrollWidth: document.documentElement.scrollWidth,
          cols: window.term.cols, fontSize: window.term.options.fontSize, transformed};
});

async function checkFit(browser) {
  const cases = [
    {name: "phone", viewport: {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
                               hasTouch: true}},
    {name: "narrow window", viewport: {width: 560, height: 700}},
  ];
  for (const {name, viewport} of cases) {
    const page = await openPage(browser, viewport);
    const shown = await layout(page);
    expect(shown.cols === 80, `${name}: ${shown.cols} columns`);
    expect(shown.left >= 0 && shown.right <= shown.viewport,
           `${name}: the terminal spans ${shown.left}..${shown.right} of ${shown.viewport} px`);
    expect(shown.scrollWidth <= shown.viewport,
           `${name}: the page is ${shown.scrollWidth} px wide in a viewport of ${shown.viewport}`);
    expect(shown.transformed === null, `${name}: drawn through a transform (${shown.transformed})`);
    expect(shown.fontSize < 16 && shown.right > shown.viewport * 0.8,
           `${name}: font size ${shown.fontSize}, terminal up to ${shown.right} px: ` +
           "it does not use the width it has");
    if (viewport.hasTouch) {
      // A tap gives the terminal the keyboard: the on-screen one comes up for its textarea.
      await page.evaluate(() => document.activeElement.blur());
      await page.touchscreen.tap((shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2);
      const focused = await page.evaluate(
          () => document.activeElement.classList.contains("xterm-helper-textarea"));
      expect(focused, `${name}: a tap on the terminal does not focus its textarea`);
      await typeKeys(page, ["7"]);
      await waitForText(page, "hosszat: 7");
    } else {
      // Made wide, the window shows the terminal at its full size again.
      await page.setViewport({width: 1000, height: 700});
      await page.waitForFunction(() => window.term.options.fontSize === 16,
                                 {timeout: 5000, polling: 10})
          .catch(() => problems.push(`${name}: not back at font size 16 in a wide window`));
    }
    await page.close();
  }
}

const focusState = (page) => page.evaluate(() => ({
  inTerminal: document.getElementById("terminal").contains(document.activeElement),
  active: document.activeElement.id || document.activeElement.className,
  frameStyle: getComputedStyle(document.getElementById("terminal-frame")).borderTopStyle,
  sign: document.getElementById("focus-sign").textContent,
  status: window.haromszogExitStatus,
}));

async function checkFocus(browser) {
  const page = await openPage(browser, {width: 900, height: 900});
  const texts = await page.evaluate(() => ({
    heading: document.querySelector("h1").textContent,
    about: document.getElementById("about").textContent.replace(/\s+/g, " "),
  }));
  expect(/Haromszog/.test(texts.heading), `the heading reads ${JSON.stringify(texts.heading)}`);
  expect(/kerulet/.test(texts.about) && /Enter/.test(texts.about) &&
         /Shift\+Tab/.test(texts.about),
         `the line on the program reads ${JSON.stringify(texts.about)}: ` +
         "what it does, how to use it, and the key that leaves the terminal");
  const atLoad = await focusState(page);
  expect(atLoad.inTerminal && atLoad.frameStyle === "solid" && atLoad.sign === "",
         `at load: ${JSON.stringify(atLoad)}`);

  // At the final key wait any key ends the program: Shift+Tab must leave without reaching it.
  await typeKeys(page, ["3", "Enter", "4", "Enter", "5", "Enter", "4", "Enter"]);
  await waitForText(page, "Kilepeshez");
  await page.keyboard.down("Shift");
  await page.keyboard.press("Tab");
  await page.keyboard.up("Shift");
  await new Promise((done) => setTimeout(done, 200));
  const left = await focusState(page);
  expect(left.active === "about" && left.status === undefined,
         `after Shift+Tab: ${JSON.stringify(left)} (the focus belongs on the text above, ` +
         "the program still waiting)");
  expect(left.frameStyle === "dashed" && left.sign !== "",
         `after Shift+Tab the frame and sign show ${JSON.stringify(left)}`);
  // Tab from there comes back into the terminal.
  await page.keyboard.press("Tab");
  const back = await focusState(page);
  expect(back.inTerminal && back.frameStyle === "solid" && back.sign === "" &&
         back.status === undefined, `Tab back: ${JSON.stringify(back)}`);

  // A click beside the terminal drops the focus: the sign says so; a click on it takes it back.
  await page.mouse.click(880, 880);
  const beside = await focusState(page);
  expect(!beside.inTerminal && beside.frameStyle === "dashed" && beside.sign !== "",
         `after a click beside the terminal: ${JSON.stringify(beside)}`);
  const box = await (await page.$("#terminal")).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  const clicked = await focusState(page);
  expect(clicked.inTerminal && clicked.frameStyle === "solid" && clicked.sign === "",
         `after a click on the terminal: ${JSON.stringify(clicked)}`);
  await page.close();
}

async function main() {
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM,
    headless: true,
    // The harness runs as root in CI, where Chromium's sandbox cannot start.
    args: ["--no-sandbox", "--disable-gpu"],
  });
  try {
    const check = {screen_reader: checkScreenReader, fit: checkFit, focus: checkFocus};
    const run = check[process.argv[3]];
    if (run === undefined) throw new Error("no check named " + process.argv[3]);
    await run(browser);
  } finally {
    await browser.close();
  }
  for (const problem of problems) console.log(problem);
  if (problems.length === 0) console.log(process.argv[3] + ": as it should be");
  process.exit(problems.length ? 1 : 0);
}

main().catch((error) => {
  console.log(String(error && error.stack || error));
  process.exit(1);
});
