// Drives web/index.html in the system's headless Chromium. Every request of the page is
// answered with the bytes and headers that the program's own asset server produces
// (BREVANE_SERVE dumps one response per call, with a fresh nonce), so the page runs
// under its real Content-Security-Policy. A fake bridge global records the commands
// the page sends and the tests answer them.
//   BREVANE_SERVE        the response-dumping tool
//   BREVANE_NPM_DIR      the folder whose node_modules holds playwright-core
//   BREVANE_SCREENSHOTS  where the screenshots go
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const require = createRequire(join(process.env.BREVANE_NPM_DIR, "package.json"));
const { chromium } = require("playwright-core");

const ORIGIN = "https://brevane.test";
// The bound of every wait, in milliseconds: CI runs other suites beside this one, on a
// shared machine. A wait ends as soon as what it waits for holds.
const PATIENCE = 120000;
const MODULES = ["/vendor/dialog.js", "/vendor/core.js", "/vendor/opener.js",
  "/vendor/external/tslib/tslib.es6.js"];
const EMAIL_FILES = { multiple: true, filters: [{ name: "Email messages", extensions: ["eml", "msg", "mbox"] }] };
const A_FOLDER = { directory: true };

// One response of the real asset server: "<status>\n<Name>: <value>\n...\n\n<body>".
function serve(path) {
  const out = execFileSync(process.env.BREVANE_SERVE, [path]);
  const end = out.indexOf("\n\n");
  const [status, ...lines] = out.subarray(0, end).toString("utf8").split("\n");
  const headers = {};
  for (const line of lines) {
    const colon = line.indexOf(": ");
    headers[line.slice(0, colon)] = line.slice(colon + 2);
  }
  return { status: Number(status), headers, body: out.subarray(end + 2) };
}

// Runs in the page before its own script: the bridge global as the shell injects it,
// but answered by the test, and a record of every policy violation.
function installFakeBridge() {
  const calls = [];
  const answers = [];
  const violations = [];
  document.addEventListener("securitypolicyviolation",
    (e) => violations.push(`${e.effectiveDirective} ${e.blockedURI}`));
  globalThis.__fake = {
    calls,
    violations,
    // Resolves the call's promise with an envelope text, then lets the page's
    // promise chains run to their end before the test looks again.
    settle(index, envelope) {
      answers[index](envelope);
      return new Promise((resolve) => setTimeout(resolve, 0));
    },
  };
  Object.defineProperty(globalThis, "__brevane_bridge", {
    value: Object.freeze({
      post(cmd, args) {
        calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
        return new Promise((resolve) => answers.push(resolve));
      },
    }),
  });
}

let context;
let profile;
const requested = new Set();
const tamper = { body: null };

before(async () => {
  profile = mkdtempSync(join(tmpdir(), "brevane-page-"));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    locale: "en-US",
    timeout: PATIENCE,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--no-first-run"],
  });
  await context.addInitScript(installFakeBridge);
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    requested.add(url.origin === ORIGIN ? url.pathname : url.href);
    if (url.origin !== ORIGIN) return route.abort();
    const response = serve(url.pathname);
    const body = url.pathname === "/index.html" && tamper.body ? tamper.body(response.body) : response.body;
    await route.fulfill({ status: response.status, headers: response.headers, body });
  });
});

after(async () => {
  await context?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

// One fresh page and the helpers that drive it.
async function openPage(width = 760, height = 620, hash = "") {
  const page = await context.newPage();
  page.setDefaultTimeout(PATIENCE);
  await page.setViewportSize({ width, height });
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error}`));
  page.on("dialog", (dialog) => {
    problems.push(`dialog: ${dialog.message()}`);
    dialog.dismiss();
  });
  await page.goto(`${ORIGIN}/index.html${hash}`);
  let seen = 0;
  const ui = {
    page,
    problems,
    async click(selector) {
      await page.click(selector, { force: true });
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    },
    // The next command the page sent, waited for.
    async call() {
      const index = seen++;
      await page.waitForFunction((n) => globalThis.__fake.calls.length > n, index);
      return { index, ...(await page.evaluate((n) => globalThis.__fake.calls[n], index)) };
    },
    async callCount() {
      return page.evaluate(() => globalThis.__fake.calls.length);
    },
    async reply(call, value) {
      await page.evaluate(([i, text]) => globalThis.__fake.settle(i, text),
        [call.index, JSON.stringify({ ok: true, value })]);
    },
    async reject(call, error) {
      await page.evaluate(([i, text]) => globalThis.__fake.settle(i, text),
        [call.index, JSON.stringify({ ok: false, error })]);
    },
    // Clicks a button that opens the open dialog, checks the options, answers.
    async choose(button, options, answer) {
      await ui.click(button);
      const call = await ui.call();
      assert.deepEqual(call, { index: call.index, cmd: "plugin:dialog|open", args: { options } });
      await ui.reply(call, answer);
    },
    pickFiles: (answer) => ui.choose("#pickFiles", EMAIL_FILES, answer),
    pickFolder: (answer) => ui.choose("#pickFolder", A_FOLDER, answer),
    pickOutDir: (answer) => ui.choose("#pickOutDir", A_FOLDER, answer),
    // Clicks convert, checks what it sent; the call stays open.
    async convert(files, outDir) {
      await ui.click("#convertBtn");
      const call = await ui.call();
      assert.equal(call.cmd, "convert");
      assert.deepEqual(call.args, { files, outDir });
      return call;
    },
    // Clicks combine, answers the save dialog with outFile; the combine call stays open.
    async combine(files, outFile) {
      await ui.click("#combineBtn");
      const save = await ui.call();
      assert.equal(save.cmd, "plugin:dialog|save");
      await ui.reply(save, outFile);
      const call = await ui.call();
      assert.deepEqual(call.args, { files, outFile });
      assert.equal(call.cmd, "combine");
      return { save, call };
    },
    // Clicks "Show output folder" and returns the reveal call, still open.
    async reveal(target) {
      await ui.click("#revealBtn");
      const call = await ui.call();
      assert.deepEqual([call.cmd, call.args],
        ["plugin:opener|reveal_item_in_dir", { paths: [target] }]);
      return call;
    },
    state: () => page.evaluate(() => {
      const $ = (id) => document.getElementById(id);
      const text = (element, selector) => element.querySelector(selector)?.textContent ?? null;
      const log = $("log");
      return {
        files: [...$("files").children].map((li) => [
          text(li, ".n"), text(li, ".name"),
          ...[...li.querySelectorAll("button.mv")].map((b) =>
            `${b.textContent} ${b.title} i=${b.dataset.i} d=${b.dataset.d}${b.disabled ? " disabled" : ""}`),
        ].filter((part) => part !== null).join(" | ")),
        orderTools: !$("orderTools").hidden,
        convert: !$("convertBtn").disabled,
        combine: !$("combineBtn").disabled,
        reveal: !$("revealBtn").hidden,
        outDirLabel: $("outDirLabel").textContent,
        // Blocks as [classes, head line or null, message]; a busy line as its text.
        log: log.children.length === 0 ? log.textContent : [...log.childNodes].map((block) =>
          [block.className, text(block, ".path"), text(block, ".msg")]),
      };
    }),
    // Closes the page after checking that nothing went wrong under the policy.
    async close() {
      const violations = await page.evaluate(() => globalThis.__fake.violations);
      await page.close();
      assert.deepEqual(violations, []);
      assert.deepEqual(problems, []);
    },
  };
  return ui;
}

// The text of an element as it is drawn: its characters in the order they stand on the
// screen, line by line (a right-to-left run reads backwards here); characters that take
// no room, such as direction controls, left out.
async function shownLines(page, selector) {
  return page.$eval(selector, (element) => {
    const placed = [];
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let i = 0; i < node.data.length; i++) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const box = range.getBoundingClientRect();
        if (box.width > 0 && node.data[i] !== "\n") placed.push({ c: node.data[i], top: Math.round(box.top), left: box.left });
      }
    }
    const lines = new Map();
    for (const p of placed) lines.set(p.top, [...(lines.get(p.top) ?? []), p]);
    return [...lines.keys()].sort((a, b) => a - b)
      .map((top) => lines.get(top).sort((a, b) => a.left - b.left).map((p) => p.c).join(""));
  });
}

test("initial state: markup, texts and controls as loaded, and no command sent", async () => {
  const ui = await openPage();
  const outline = await ui.page.evaluate(() => [...document.body.querySelectorAll("*")].map((e) => {
    let line = e.localName + (e.id ? `#${e.id}` : "") + [...e.classList].map((c) => `.${c}`).join("");
    if (e.hidden) line += " hidden";
    if (e.disabled) line += " disabled";
    if (e.localName === "script") return `${line} ${e.type}`;
    if (e.children.length === 0 && e.textContent !== "") line += ` "${e.textContent}"`;
    return line;
  }));
  assert.deepEqual(outline, [
    "header",
    "div",
    'h1 "Brevane"',
    'p.tagline "Email \u2192 PDF, entirely on this machine. Nothing is uploaded."',
    "main",
    "div.card",
    "div.row",
    'button#pickFiles "Choose email files\u2026"',
    'button#pickFolder.secondary "Choose a folder of emails\u2026"',
    'button#pickOutDir.secondary "Choose output folder\u2026"',
    'div#outDirLabel "Output folder: (not chosen yet)"',
    "ul#files",
    "div#orderTools.row hidden",
    'span.hint "Use \u25B2 \u25BC to put the emails in the order you want them filed."',
    'button#sortByDate.secondary "Sort by date"',
    "div.row",
    'button#convertBtn disabled "Convert to PDF"',
    'button#combineBtn disabled "Combine into one PDF in this order"',
    'button#revealBtn.secondary hidden "Show output folder"',
    'p.private "Your emails and attachments are read on this computer and written to the folder you chose. They are never sent anywhere."',
    "div#log",
    "script module",
  ]);
  const documentFacts = await ui.page.evaluate(() => ({
    title: document.title,
    lang: document.documentElement.lang,
    charset: document.characterSet,
    colorScheme: getComputedStyle(document.documentElement).colorScheme,
    styles: document.querySelectorAll("style").length,
    inlineAttributes: [...document.querySelectorAll("*")].flatMap((e) =>
      e.getAttributeNames().filter((name) => name === "style" || name.startsWith("on"))),
  }));
  assert.deepEqual(documentFacts, {
    title: "Brevane", lang: "en", charset: "UTF-8", colorScheme: "light", styles: 1, inlineAttributes: [],
  });
  assert.equal((await ui.state()).log, "");
  assert.equal(await ui.callCount(), 0);
  await ui.close();
});

test("the served policy is enforced: a changed script or nonce is refused", async () => {
  const cases = [
    {
      why: "a script that no longer matches its digest never runs",
      edit: (html) => html.replace("Converting\u2026", "Converting..."),
      check: async (ui) => {
        await ui.page.click("#pickFiles");
        assert.equal(await ui.callCount(), 0);
      },
    },
    {
      why: "a style element without the response's nonce is not applied",
      edit: (html) => html.replace(/<style nonce="[^"]*">/, '<style nonce="not-the-nonce">'),
      check: async (ui) => {
        const background = await ui.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
        assert.equal(background, "rgba(0, 0, 0, 0)");
      },
    },
  ];
  for (const c of cases) {
    tamper.body = (body) => Buffer.from(c.edit(body.toString("utf8")));
    try {
      const ui = await openPage();
      await c.check(ui);
      // A violation is reported by an event of its own, which may come after the load.
      const reported = await ui.page.waitForFunction(() => globalThis.__fake.violations.length > 0)
        .then(() => true, () => false);
      assert.ok(reported, c.why);
      await ui.page.close();
    } finally {
      tamper.body = null;
    }
  }
});

test("one file: a bare entry, no ordering row; convert waits for an output folder", async () => {
  const ui = await openPage();
  await ui.pickFiles("/home/me/mail/one.eml");  // a single path becomes a list of one
  assert.deepEqual(await ui.state(), {
    files: ["/home/me/mail/one.eml"], orderTools: false, convert: false, combine: true,
    reveal: false, outDirLabel: "Output folder: (not chosen yet)", log: "",
  });
  await ui.pickOutDir("/home/me/out");
  const state = await ui.state();
  assert.equal(state.outDirLabel, "Output folder: /home/me/out");
  assert.equal(state.convert, true);
  // Cancelled dialogs change nothing.
  for (const [button, options] of [["#pickFiles", EMAIL_FILES], ["#pickFolder", A_FOLDER], ["#pickOutDir", A_FOLDER]]) {
    await ui.choose(button, options, null);
  }
  assert.deepEqual(await ui.state(), state);
  await ui.close();
});

test("three files: numbers, arrows with disabled ends, and swapping", async () => {
  const ui = await openPage();
  await ui.pickFiles(["/m/a.eml", "/m/b.msg", "/m/c.mbox"]);
  let state = await ui.state();
  assert.deepEqual(state.files, [
    "1. | /m/a.eml | \u25B2 Move up i=0 d=-1 disabled | \u25BC Move down i=0 d=1",
    "2. | /m/b.msg | \u25B2 Move up i=1 d=-1 | \u25BC Move down i=1 d=1",
    "3. | /m/c.mbox | \u25B2 Move up i=2 d=-1 | \u25BC Move down i=2 d=1 disabled",
  ]);
  assert.deepEqual([state.orderTools, state.convert, state.combine], [true, false, true]);
  const names = async () => (await ui.state()).files.map((f) => f.split(" | ")[1]);
  const moves = [
    { button: "li:nth-child(1) button.mv:nth-of-type(2)", order: ["b.msg", "a.eml", "c.mbox"], why: "\u25BC on the first swaps the first two" },
    { button: "li:nth-child(3) button.mv:nth-of-type(1)", order: ["b.msg", "c.mbox", "a.eml"], why: "\u25B2 on the last swaps the last two" },
    { button: "li:nth-child(1) button.mv:nth-of-type(1)", order: ["b.msg", "c.mbox", "a.eml"], why: "the disabled \u25B2 on the first does nothing" },
    { button: "li:nth-child(3) button.mv:nth-of-type(2)", order: ["b.msg", "c.mbox", "a.eml"], why: "the disabled \u25BC on the last does nothing" },
    { button: "li:nth-child(2) .name", order: ["b.msg", "c.mbox", "a.eml"], why: "a click beside the buttons does nothing" },
  ];
  for (const m of moves) {
    await ui.click(`#files ${m.button}`);
    assert.deepEqual(await names(), m.order.map((n) => `/m/${n}`), m.why);
  }
  // Numbers and disabled ends follow the new order.
  state = await ui.state();
  assert.match(state.files[0], /^1\. \| \/m\/b\.msg \| .* disabled \| /);
  assert.match(state.files[2], /^3\. \| \/m\/a\.eml \| .*d=1 disabled$/);
  // A new choice replaces the list whole.
  await ui.pickFiles(["/m/z.eml", "/m/y.eml"]);
  assert.deepEqual(await names(), ["/m/z.eml", "/m/y.eml"]);
  await ui.close();
});

test("keyboard reordering: the focus stays on the moved row's arrow, or its other one at an end", async () => {
  const ui = await openPage();
  await ui.pickFiles(["/m/a.eml", "/m/b.eml", "/m/c.eml"]);
  const focused = () => ui.page.evaluate(() => {
    const e = document.activeElement;
    return e.matches("button.mv") ? `${e.textContent} i=${e.dataset.i}` : e.tagName;
  });
  await ui.page.focus("#files li:nth-child(1) button.mv:nth-of-type(2)");
  const presses = [
    { focus: "\u25BC i=1", order: "b a c", why: "\u25BC on the first: the same arrow one row down" },
    { focus: "\u25B2 i=2", order: "b c a", why: "\u25BC onto the last row, whose \u25BC is disabled: its \u25B2" },
    { focus: "\u25B2 i=1", order: "b a c", why: "\u25B2 follows the row up" },
    { focus: "\u25BC i=0", order: "a b c", why: "\u25B2 onto the first row, whose \u25B2 is disabled: its \u25BC" },
  ];
  for (const p of presses) {
    await ui.page.keyboard.press("Enter");
    assert.equal(await focused(), p.focus, p.why);
    const names = (await ui.state()).files.map((f) => f.split(" | ")[1].slice(3, 4));
    assert.equal(names.join(" "), p.order, p.why);
  }
  await ui.close();
});

test("holding Enter on an arrow moves the row to the end of the list and no further", async () => {
  const ui = await openPage();
  await ui.pickFiles(["/m/a.eml", "/m/b.eml", "/m/c.eml"]);
  const holds = [
    { arrow: "li:nth-child(1) button.mv:nth-of-type(2)", order: "b c a", why: "\u25BC held on the first row" },
    { arrow: "li:nth-child(3) button.mv:nth-of-type(1)", order: "a b c", why: "\u25B2 held on the last row" },
    { arrow: "li:nth-child(2) button.mv:nth-of-type(2)", order: "a c b", why: "\u25BC held on the middle row" },
  ];
  for (const h of holds) {
    await ui.page.focus(`#files ${h.arrow}`);
    for (let i = 0; i < 6; i++) await ui.page.keyboard.down("Enter");  // the key's own repeats
    await ui.page.keyboard.up("Enter");
    const names = (await ui.state()).files.map((f) => f.split(" | ")[1].slice(3, 4));
    assert.equal(names.join(" "), h.order, h.why);
  }
  await ui.close();
});

test("a refused dialog is shown in the log like other errors; the choice stays", async () => {
  const ui = await openPage();
  await ui.pickFiles(["/m/a.eml", "/m/b.eml"]);
  await ui.pickOutDir("/out");
  const refusal = "the chosen folder name is not valid UTF-8 <and> & cannot be used";
  const buttons = [
    { button: "#pickFiles", cmd: "plugin:dialog|open" },
    { button: "#pickFolder", cmd: "plugin:dialog|open" },
    { button: "#pickOutDir", cmd: "plugin:dialog|open" },
    { button: "#combineBtn", cmd: "plugin:dialog|save" },
  ];
  const before = await ui.state();
  let blocks = [];
  for (const b of buttons) {
    await ui.click(b.button);
    const call = await ui.call();
    assert.equal(call.cmd, b.cmd, b.button);
    await ui.reject(call, refusal);
    blocks = [...blocks, ["result fail", null, refusal]];
    assert.deepEqual(await ui.state(), { ...before, log: blocks }, b.button);
  }
  assert.equal(await ui.callCount(), 6);  // the two choices and the four dialogs, nothing more
  await ui.close();
});

// At the smallest size "Show output folder" makes its row wrap as it appears, which
// pushes the results down unless the page scrolls after it.
test("a new result or error is scrolled into view, at the start size and the smallest", async () => {
  for (const [width, height] of [[760, 620], [560, 480]]) {
    const ui = await openPage(width, height);
    const files = ["/m/a.eml", "/m/b.eml", "/m/c.eml"];
    await ui.pickFiles(files);
    await ui.pickOutDir("/out");
    const lastBlockInView = () => ui.page.evaluate(() => {
      const block = document.getElementById("log").lastElementChild;
      const box = block.getBoundingClientRect();
      // Scroll offsets are whole pixels; the layout is not.
      return box.top >= -1 && box.bottom <= window.innerHeight + 1 ||
        `block from ${box.top} to ${box.bottom}, window ${window.innerHeight} high`;
    });
    await ui.reply(await ui.convert(files, "/out"),
      { results: files.map((input) => ({ input, ok: true, message: `${input} -> /out/x.pdf` })) });
    assert.equal(await lastBlockInView(), true, `the convert results at ${width}x${height}`);
    await ui.page.evaluate(() => window.scrollTo(0, 0));
    await ui.reject(await ui.reveal("/out"), "no file manager");
    assert.equal(await lastBlockInView(), true, `the appended reveal failure at ${width}x${height}`);
    await ui.page.evaluate(() => window.scrollTo(0, 0));
    await ui.click("#pickOutDir");
    await ui.reject(await ui.call(), "refused");
    assert.equal(await lastBlockInView(), true, `the appended dialog refusal at ${width}x${height}`);
    await ui.page.evaluate(() => window.scrollTo(0, 0));
    await ui.reject(await ui.convert(files, "/out"), "conversion task failed: broken");
    assert.equal(await lastBlockInView(), true, `a rejected convert at ${width}x${height}`);
    await ui.close();
  }
});

test("after a restart of the view the log says the emails must be chosen again", async () => {
  const ui = await openPage(760, 620, "#restarted");
  const state = await ui.state();
  assert.deepEqual(state.log,
    [["result fail", null, "The view was restarted after a failure; choose the emails again."]]);
  assert.deepEqual([state.files, state.convert, state.combine], [[], false, false]);
  await ui.close();
});

test("after a restart during a run the log names the folders its PDFs go into", async () => {
  const folders = ["/home/me/PDFs", "/home/me/A & B #1 %41+\u00FC?x=y", "/m/\u202Efdp.exe"];
  const ui = await openPage(760, 620, "#restarted" + folders.map((f) => `&writing=${encodeURIComponent(f)}`).join(""));
  const state = await ui.state();
  assert.deepEqual(state.log, [["result fail", null, [
    "The view was restarted after a failure. A conversion that was still running goes on and writes its PDFs into:",
    ...folders,
    "Look there before you choose the emails again."].join("\n")]]);
  assert.deepEqual([state.files, state.convert, state.combine], [[], false, false]);
  // A folder's name is shown as stored, like every path.
  const lines = await shownLines(ui.page, ".result .msg");
  assert.ok(lines.includes("/m/fdp.exe"), lines.join("\n"));
  await ui.close();
});

test("what counts as an email file: extensions in any case; anything else is a folder choice", async () => {
  const ui = await openPage();
  const cases = [
    { path: "C:\\Mail\\A.EML", email: true, why: "capitals" },
    { path: "/m/b.Msg", email: true, why: "mixed case" },
    { path: "/m/c.mBoX", email: true, why: "mixed case mbox" },
    { path: "/m/notes.txt", email: false, why: "another file type typed into the dialog" },
    { path: "/m/old.eml.bak", email: false, why: "the extension must end the name" },
    { path: "/m/eml", email: false, why: "no dot" },
    { path: "/home/me/Mail", email: false, why: "a folder" },
  ];
  for (const c of cases) {
    await ui.pickFiles([c.path]);
    assert.equal((await ui.state()).combine, c.email, c.why);
  }
  await ui.close();
});

test("a folder choice: convert sends it as the one entry, combine stays inert", async () => {
  const ui = await openPage();
  await ui.pickOutDir("/out");
  await ui.pickFiles(["/m/a.eml", "/m/b.eml"]);
  // A combine that settles after the list became a folder choice re-enables its
  // button, whose click must still do nothing.
  const { call } = await ui.combine(["/m/a.eml", "/m/b.eml"], "/out/c.pdf");
  await ui.pickFolder("/home/me/Mail");
  let state = await ui.state();
  assert.deepEqual([state.files, state.orderTools, state.convert, state.combine],
    [["/home/me/Mail"], false, true, false]);
  await ui.reply(call, { ok: true, message: "done", out_file: "/out/c.pdf" });
  state = await ui.state();
  assert.equal(state.combine, true);
  const before = await ui.callCount();
  await ui.click("#combineBtn");
  assert.equal(await ui.callCount(), before);
  assert.deepEqual(await ui.state(), state);
  const convert = await ui.convert(["/home/me/Mail"], "/out");
  await ui.reply(convert, { results: [{ input: "/home/me/Mail", ok: true, message: "a.eml -> x.pdf\nb.eml -> y.pdf\nSUMMARY: 2" }], out_dir: "/out" });
  assert.deepEqual((await ui.state()).log,
    [["result ok", "\u2713 /home/me/Mail", "a.eml -> x.pdf\nb.eml -> y.pdf\nSUMMARY: 2"]]);
  await ui.close();
});

test("Sort by date: keys from the file name only, undated last, ties by path", async () => {
  const ui = await openPage();
  // In the expected order, each with the key it should get.
  const rows = [
    { path: "/m/1234567890.eml", key: "12345678", why: "a run of more than eight digits gives its first eight" },
    { path: "/m/2020-06-01 b.eml", key: "20200601", why: "YYYY-MM-DD" },
    { path: "/m/x202006-01.eml", key: "20200601", why: "YYYYMM-DD; ties go by path" },
    { path: "/m/z 2020-0601.eml", key: "20200601", why: "YYYY-MMDD; ties go by path" },
    { path: "/m/20220145.msg", key: "20220145", why: "a day of 45 is kept" },
    { path: "/m/2023-13-05.eml", key: "20231305", why: "a month of 13 is kept" },
    { path: "/m/a 2024-01-15.eml 2001-01-01", key: "20240115", why: "the leftmost date wins" },
    { path: "C:\\2019-01-01\\mail\\note 20240115 x.eml", key: "20240115", why: "backslashes split; only the name counts" },
    { path: "/2001-01-01/a.eml", key: "99999999", why: "a date in a folder name is ignored" },
    { path: "/m/b 2021-3-4.eml", key: "99999999", why: "single-digit month and day are not a date" },
    { path: "/m/c.eml", key: "99999999", why: "no date at all" },
  ];
  const shuffled = [5, 9, 0, 10, 3, 7, 1, 8, 4, 2, 6].map((i) => rows[i].path);
  await ui.pickFiles(shuffled);
  await ui.click("#sortByDate");
  const sorted = (await ui.state()).files.map((f) => f.split(" | ")[1]);
  assert.deepEqual(sorted, rows.map((r) => r.path), rows.map((r) => `${r.key}: ${r.why}`).join("\n"));
  await ui.close();
});

test("convert: busy line, one block per result, reveal shown even when every file fails", async () => {
  const cases = [
    {
      why: "a success and a failure",
      results: [
        { input: "/m/a.eml", ok: true, message: "a.eml -> /out/Ann - Hi.pdf\nSUMMARY:  1 file" },
        { input: "/m/b.msg", ok: false, message: "/m/b.msg: cannot read: Permission denied" },
      ],
    },
    {
      why: "every file failed",
      results: [{ input: "/m/b.msg", ok: false, message: "Nothing was written: 1 of 1 file(s) could not be read." }],
    },
  ];
  for (const c of cases) {
    const ui = await openPage();
    const files = c.results.map((r) => r.input);
    await ui.pickFiles(files);
    await ui.pickOutDir("/out");
    const call = await ui.convert(files, "/out");
    let state = await ui.state();
    assert.deepEqual([state.log, state.convert, state.combine], ["Converting\u2026", false, true], c.why);
    await ui.reply(call, { results: c.results, out_dir: "/not-read-by-the-page" });
    state = await ui.state();
    assert.deepEqual(state.log, c.results.map((r) =>
      [r.ok ? "result ok" : "result fail", `${r.ok ? "\u2713" : "\u2717"} ${r.input}`, r.message]), c.why);
    assert.deepEqual([state.reveal, state.convert], [true, true], c.why);
    // The reveal shows the output folder; success changes nothing on the page.
    await ui.reply(await ui.reveal("/out"), null);
    assert.deepEqual(await ui.state(), state, c.why);
    await ui.close();
  }
});

test("a rejected or unreadable reply is one bare-text block; reveal state stays", async () => {
  const ui = await openPage();
  await ui.pickFiles(["/m/a.eml", "/m/b.eml"]);
  await ui.pickOutDir("/out");
  await ui.reply(await ui.convert(["/m/a.eml", "/m/b.eml"], "/out"),
    { results: [{ input: "/m/a.eml", ok: true, message: "ok" }] });
  const cases = [
    { button: "convert", answer: (call) => ui.reject(call, "conversion task failed: it <broke> & stopped"), msg: "conversion task failed: it <broke> & stopped" },
    { button: "convert", answer: (call) => ui.reply(call, {}), msg: /TypeError/ },
    { button: "combine", answer: (call) => ui.reject(call, "invalid args `files` for command `combine`"), msg: "invalid args `files` for command `combine`" },
  ];
  for (const c of cases) {
    const call = c.button === "convert"
      ? await ui.convert(["/m/a.eml", "/m/b.eml"], "/out")
      : (await ui.combine(["/m/a.eml", "/m/b.eml"], "/out/c.pdf")).call;
    await c.answer(call);
    const state = await ui.state();
    assert.equal(state.log.length, 1);
    const [classes, head, msg] = state.log[0];
    assert.deepEqual([classes, head], ["result fail", null]);
    if (typeof c.msg === "string") assert.equal(msg, c.msg); else assert.match(msg, c.msg);
    assert.deepEqual([state.reveal, state.convert, state.combine], [true, true, true]);
  }
  // The reveal still shows the folder of the last convert that answered.
  await ui.reply(await ui.reveal("/out"), null);
  await ui.close();
});

test("combine: save options, busy line, result block; a failed combine keeps the reveal state", async () => {
  const ui = await openPage();
  const saveOptions = (defaultPath) =>
    ({ options: { title: "Save the combined PDF as\u2026", defaultPath, filters: [{ name: "PDF", extensions: ["pdf"] }] } });
  await ui.pickFiles(["/m/a.eml"]);
  // Without an output folder the name alone is suggested; a cancel changes nothing.
  await ui.click("#combineBtn");
  const cancelled = await ui.call();
  assert.deepEqual([cancelled.cmd, cancelled.args], ["plugin:dialog|save", saveOptions("Combined emails.pdf")]);
  const before = await ui.state();
  await ui.reply(cancelled, null);
  assert.deepEqual(await ui.state(), before);
  assert.equal(await ui.callCount(), 2);  // the file dialog, the save dialog, nothing more

  const runs = [
    { files: ["/m/a.eml"], outDir: "C:\\Users\\me\\Out", busy: "Combining 1 email into one PDF\u2026",
      reply: { ok: false, message: "none of the chosen files could be read as an email", out_file: "C:\\Users\\me\\Out/Combined emails.pdf" },
      reveal: null, why: "one email; a failure leaves the reveal hidden" },
    { files: ["/m/a.eml", "/m/b.eml", "/m/c.eml"], outDir: "/out", busy: "Combining 3 emails into one PDF\u2026",
      reply: { ok: true, message: "COMBINED: 3 message(s) -> /out/all.pdf\nSUMMARY: 3", out_file: "/out/all.pdf" },
      reveal: "/out/all.pdf", why: "three emails; success reveals the PDF" },
    { files: ["/m/a.eml", "/m/b.eml"], outDir: "/out", busy: "Combining 2 emails into one PDF\u2026",
      reply: { ok: false, message: "/out/x.pdf: cannot write the combined PDF: No space", out_file: "/out/x.pdf" },
      reveal: "/out/all.pdf", why: "a failure keeps the earlier target" },
    { files: ["/m/a.eml"], outDir: "/out", busy: "Combining 1 email into one PDF\u2026", saved: "/out/all.pdf",
      reply: { ok: true, message: "COMBINED: 1 message(s) -> /out/all (2).pdf\nSUMMARY: 1", out_file: "/out/all (2).pdf" },
      reveal: "/out/all (2).pdf", why: "a taken name: the heading and the reveal name the file written" },
  ];
  for (const r of runs) {
    await ui.pickFiles(r.files);
    await ui.pickOutDir(r.outDir);
    await ui.click("#combineBtn");
    const save = await ui.call();
    assert.deepEqual(save.args, saveOptions(`${r.outDir}/Combined emails.pdf`), r.why);
    const saved = r.saved ?? r.reply.out_file;
    await ui.reply(save, saved);
    const call = await ui.call();
    assert.deepEqual([call.cmd, call.args], ["combine", { files: r.files, outFile: saved }], r.why);
    let state = await ui.state();
    assert.deepEqual([state.log, state.combine, state.convert], [r.busy, false, true], r.why);
    await ui.reply(call, r.reply);
    state = await ui.state();
    assert.deepEqual(state.log, [[r.reply.ok ? "result ok" : "result fail",
      `${r.reply.ok ? "\u2713" : "\u2717"} ${r.reply.out_file}`, r.reply.message]], r.why);
    assert.deepEqual([state.reveal, state.combine], [r.reveal !== null, true], r.why);
  }
  await ui.reply(await ui.reveal("/out/all (2).pdf"), null);
  await ui.close();
});

test("a failed reveal is appended after the blocks and names the folder", async () => {
  const ui = await openPage();
  await ui.pickFiles(["/m/a.eml", "/m/b.eml"]);
  await ui.pickOutDir("/");
  await ui.reply(await ui.convert(["/m/a.eml", "/m/b.eml"], "/"), {
    results: [{ input: "/m/a.eml", ok: true, message: "written" }, { input: "/m/b.eml", ok: false, message: "unreadable" }],
  });
  const blocks = (await ui.state()).log;
  await ui.reject(await ui.reveal("/"), "/ has no containing folder to show");
  const failure = ["result fail", "\u2717 Could not open the file manager",
    "/ has no containing folder to show\nYour PDFs are in /."];
  assert.deepEqual((await ui.state()).log, [...blocks, failure]);
  // Each further failure adds one more block.
  await ui.reject(await ui.reveal("/"), "/ has no containing folder to show");
  assert.deepEqual((await ui.state()).log, [...blocks, failure, failure]);
  await ui.close();
});

test("two runs at once: each button busy alone, the run that settles last owns the log", async () => {
  const ui = await openPage();
  const files = ["/m/a.eml", "/m/b.eml"];
  await ui.pickFiles(files);
  await ui.pickOutDir("/out");
  const convert = await ui.convert(files, "/out");
  const { call: combine } = await ui.combine(files, "/out/c.pdf");
  let state = await ui.state();
  assert.deepEqual([state.convert, state.combine, state.log],
    [false, false, "Combining 2 emails into one PDF\u2026"]);
  // A redraw during the runs sets both buttons by their rules.
  await ui.pickFiles(["/m/c.eml", "/m/d.eml"]);
  state = await ui.state();
  assert.deepEqual([state.convert, state.combine], [true, true]);
  await ui.reply(combine, { ok: true, message: "combined", out_file: "/out/c.pdf" });
  assert.deepEqual((await ui.state()).log, [["result ok", "\u2713 /out/c.pdf", "combined"]]);
  await ui.reply(convert, { results: [{ input: "/m/a.eml", ok: true, message: "converted" }] });
  assert.deepEqual((await ui.state()).log, [["result ok", "\u2713 /m/a.eml", "converted"]]);
  await ui.reply(await ui.reveal("/out"), null);  // the target set last
  await ui.close();
});

test("the output folder picked during a convert does not redirect that run's reveal", async () => {
  const ui = await openPage();
  await ui.pickFiles(["/m/a.eml"]);
  await ui.pickOutDir("/first");
  const call = await ui.convert(["/m/a.eml"], "/first");
  await ui.pickOutDir("/second");
  assert.equal((await ui.state()).outDirLabel, "Output folder: /second");
  await ui.reply(call, { results: [{ input: "/m/a.eml", ok: true, message: "written" }], out_dir: "/first" });
  await ui.reject(await ui.reveal("/first"), "no file manager");
  assert.deepEqual((await ui.state()).log.at(-1),
    ["result fail", "\u2717 Could not open the file manager", "no file manager\nYour PDFs are in /first."]);
  // The next run writes into the folder chosen now.
  await ui.reply(await ui.convert(["/m/a.eml"], "/second"), { results: [] });
  await ui.reply(await ui.reveal("/second"), null);
  await ui.close();
});

test("hostile names and texts show literally and run nothing", async () => {
  const ui = await openPage();
  const hostile = "/m/a&b<img src=x onerror=alert(1)>\"q'.eml";
  const markup = "<b>bold</b> &amp; <script>alert(2)</script>";
  await ui.pickFiles([hostile, "/m/&lt;.eml"]);
  await ui.pickOutDir("/o<img src=y onerror=alert(3)>");
  let state = await ui.state();
  assert.deepEqual(state.files.map((f) => f.split(" | ")[1]), [hostile, "/m/&lt;.eml"]);
  assert.equal(state.outDirLabel, "Output folder: /o<img src=y onerror=alert(3)>");
  await ui.reply(await ui.convert([hostile, "/m/&lt;.eml"], "/o<img src=y onerror=alert(3)>"),
    { results: [{ input: hostile, ok: false, message: markup }] });
  await ui.reject(await ui.reveal("/o<img src=y onerror=alert(3)>"), markup);
  state = await ui.state();
  assert.deepEqual(state.log, [
    ["result fail", `\u2717 ${hostile}`, markup],
    ["result fail", "\u2717 Could not open the file manager", `${markup}\nYour PDFs are in /o<img src=y onerror=alert(3)>.`],
  ]);
  await ui.reply((await ui.combine([hostile, "/m/&lt;.eml"], hostile)).call, { ok: true, message: markup, out_file: hostile });
  assert.deepEqual((await ui.state()).log, [["result ok", `\u2713 ${hostile}`, markup]]);
  const injected = await ui.page.evaluate(() => document.querySelectorAll("main img, main b, main script").length);
  assert.equal(injected, 0);
  assert.ok(!requested.has("/x") && !requested.has("/y"), [...requested].join(" "));
  await ui.close();  // also fails on any alert
});

test("a path is shown in the order it is stored: direction controls in it reorder nothing", async () => {
  const ui = await openPage();
  const rlo = "/m/\u202Elmth.eml";
  const cases = [
    { path: rlo, shown: "/m/lmth.eml", why: "a right-to-left override cannot turn .eml into .html" },
    { path: "/m/in\u202Ecod.exe", shown: "/m/incod.exe", why: "nor .exe into .doc" },
    { path: "/m/\u2067x.eml\u2069 and \u202Bmore", shown: "/m/x.eml and more", why: "isolates and embeddings alike" },
    { path: "/m/\u05E9\u05DC\u05D5\u05DD.eml", shown: "/m/\u05DD\u05D5\u05DC\u05E9.eml", why: "a Hebrew name reads right to left as ever" },
  ];
  for (const c of cases) {
    await ui.pickFiles([c.path, "/m/b.eml"]);
    await ui.pickOutDir(c.path);
    await ui.reply(await ui.convert([c.path, "/m/b.eml"], c.path), { results: [{ input: c.path, ok: false, message: "m" }] });
    await ui.reject(await ui.reveal(c.path), "no file manager");
    assert.deepEqual(await shownLines(ui.page, "#files li:first-child .name"), [c.shown], c.why);
    assert.deepEqual(await shownLines(ui.page, "#outDirLabel"), [`Output folder: ${c.shown}`], c.why);
    assert.deepEqual(await shownLines(ui.page, ".result .path"), [`\u2717 ${c.shown}`], c.why);
    // What follows a path keeps its place: the full stop ends the line.
    assert.deepEqual((await shownLines(ui.page, ".result:last-child .msg")).at(-1), `Your PDFs are in ${c.shown}.`, c.why);
    // The texts themselves are unchanged.
    const state = await ui.state();
    assert.equal(state.files[0].split(" | ")[1], c.path, c.why);
    assert.equal(state.outDirLabel, `Output folder: ${c.path}`, c.why);
  }
  assert.deepEqual(await ui.page.$eval("#files .name .file", (e) => getComputedStyle(e).unicodeBidi), "isolate");
  await ui.close();
});

test("a name or path inside a text is shown in the order it is stored too", async () => {
  const ui = await openPage();
  const rlo = "/m/\u202Elmth.eml";
  const summary = "SUMMARY: 1 input file(s)";
  // A file of a folder is known to the page only from the report line that names it.
  await ui.pickFolder("/m");
  await ui.pickOutDir("/o");
  await ui.reply(await ui.convert(["/m"], "/o"),
    { results: [{ input: "/m", ok: true, message: `\u202Elmth.eml: -> \u202Efdp.exe (3 bytes) | parts 1\n${summary}` }] });
  assert.deepEqual(await shownLines(ui.page, ".result .msg"), ["lmth.eml: -> fdp.exe (3 bytes) | parts 1", summary]);
  // A chosen file, named by its report line and by a failure that carries a path.
  await ui.pickFiles([rlo]);
  await ui.reply(await ui.convert([rlo], "/o"), { results: [
    { input: rlo, ok: false, message: `Could not convert this file. /o/\u202Efdp.exe: cannot write the PDF: full` },
  ] });
  assert.deepEqual(await shownLines(ui.page, ".result .msg"), ["Could not convert this file. /o/fdp.exe: cannot write the PDF: full"]);
  await ui.reply(await ui.convert([rlo], "/o"), { results: [{ input: rlo, ok: true, message: `\u202Elmth.eml: -> a.pdf\n${summary}` }] });
  assert.deepEqual(await shownLines(ui.page, ".result .msg"), ["lmth.eml: -> a.pdf", summary]);
  // What the page knows is isolated whole, as in the head line.
  assert.deepEqual(await ui.page.$$eval(".result .msg > .file", (spans) => spans.map((e) =>
    [e.textContent, getComputedStyle(e).unicodeBidi])), [["\u202Elmth.eml", "isolate"]]);
  // The chooser's refusal ends with the path it refuses.
  await ui.click("#pickOutDir");
  await ui.reject(await ui.call(), `The chosen item does not exist, so Brevane cannot use it: ${rlo}`);
  assert.deepEqual(await shownLines(ui.page, ".result:last-child .msg"),
    ["The chosen item does not exist, so Brevane cannot use it: /m/lmth.eml"]);
  // The texts themselves are unchanged.
  const state = await ui.state();
  assert.equal(state.log.at(-1)[2], `The chosen item does not exist, so Brevane cannot use it: ${rlo}`);
  await ui.close();
});

test("the look rules that break silently", async () => {
  const ui = await openPage();
  const style = (selector, ...properties) => ui.page.$eval(selector, (e, props) => {
    const s = getComputedStyle(e);
    return props.map((p) => `${p}: ${s.getPropertyValue(p)}`);
  }, properties);
  // [hidden] beats the row's flex display: one entry takes no space for ordering.
  await ui.pickFiles(["/m/a.eml"]);
  assert.deepEqual(await style("#orderTools", "display"), ["display: none"]);
  assert.equal(await ui.page.$eval("#orderTools", (e) => e.getBoundingClientRect().height), 0);
  await ui.pickFiles(["/m/a.eml", "/m/b.eml"]);
  assert.deepEqual(await style("#orderTools", "display"), ["display: flex"]);
  // Disabled buttons keep their colours at half opacity.
  assert.deepEqual(await style("#convertBtn", "background-color", "color", "opacity", "cursor"),
    ["background-color: rgb(31, 111, 80)", "color: rgb(255, 255, 255)", "opacity: 0.5", "cursor: default"]);
  assert.deepEqual(await style("#files li:first-child button.mv", "background-color", "opacity"),
    ["background-color: rgb(236, 233, 224)", "opacity: 0.5"]);
  assert.deepEqual(await style("#combineBtn", "background-color", "opacity", "cursor"),
    ["background-color: rgb(31, 111, 80)", "opacity: 1", "cursor: pointer"]);
  // Entry numbers right-align in a column at least 1.6em wide.
  assert.deepEqual(await style("#files .n", "min-width", "text-align"), ["min-width: 20.8px", "text-align: right"]);

  // A 500-character path breaks anywhere, in the list and in a head line, and never
  // widens the page; a message keeps its line breaks and runs of blanks.
  const long = "/" + "x".repeat(499);
  const message = "first line\n   indented second line";
  await ui.pickFiles([long]);
  await ui.pickOutDir("/out");
  await ui.reply(await ui.convert([long], "/out"), { results: [{ input: long, ok: true, message }] });
  for (const [width, height] of [[760, 620], [560, 480]]) {
    await ui.page.setViewportSize({ width, height });
    const widths = await ui.page.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      card: document.querySelector(".card").getBoundingClientRect().right,
      head: document.querySelector(".result .path").scrollWidth,
      block: document.querySelector(".result").clientWidth,
    }));
    assert.ok(widths.page <= width && widths.card <= width - 28 && widths.head <= widths.block,
      `${width}px: ${JSON.stringify(widths)}`);
  }
  // So does a long name without blanks in a message.
  const named = `${long.slice(1)}.eml -> /out/${"y".repeat(400)}.pdf`;
  await ui.reply(await ui.convert([long], "/out"), { results: [{ input: long, ok: true, message: named }] });
  for (const [width, height] of [[760, 620], [560, 480]]) {
    await ui.page.setViewportSize({ width, height });
    const msg = await ui.page.$eval(".result .msg", (e) => [e.scrollWidth, e.clientWidth]);
    assert.ok(msg[0] <= msg[1], `${width}px: the message is ${msg[0]} wide in ${msg[1]}`);
  }
  // And a long output folder in its label.
  await ui.pickOutDir(long);
  for (const [width, height] of [[760, 620], [560, 480]]) {
    await ui.page.setViewportSize({ width, height });
    const widths = await ui.page.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      label: document.getElementById("outDirLabel").scrollWidth,
      card: document.querySelector(".card").clientWidth,
    }));
    assert.ok(widths.page <= width && widths.label < widths.card, `${width}px: ${JSON.stringify(widths)}`);
  }
  await ui.reply(await ui.convert([long], long), { results: [{ input: long, ok: true, message }] });
  assert.deepEqual(await style("#files .name", "word-break"), ["word-break: break-all"]);
  assert.deepEqual(await style(".result .path", "word-break"), ["word-break: break-all"]);
  assert.deepEqual(await style(".result .msg", "white-space"), ["white-space: pre-wrap"]);
  const msgRects = await ui.page.$eval(".result .msg", (e) => {
    const range = document.createRange();
    range.selectNodeContents(e);
    return [...range.getClientRects()].map((r) => Math.round(r.top));
  });
  assert.equal(new Set(msgRects).size, 2, `message lines at ${msgRects}`);
  await ui.close();
});

test("no request leaves the page's own five files", () => {
  assert.deepEqual([...requested].sort(), ["/index.html", ...MODULES].sort());
});

test("screenshots at the start size and the minimum size", async () => {
  const folder = process.env.BREVANE_SCREENSHOTS;
  mkdirSync(folder, { recursive: true });
  for (const [width, height] of [[760, 620], [560, 480]]) {
    const ui = await openPage(width, height);
    const shoot = async (name) => writeFileSync(join(folder, `page-${width}x${height}-${name}.png`),
      await ui.page.screenshot({ fullPage: true }));
    await shoot("empty");
    const files = ["/home/me/Mail/2024-03-01 Invoice from the printer.eml",
      "/home/me/Mail/2024-02-11 Minutes of the board meeting.msg",
      "/home/me/Mail/Archive of the old project.mbox"];
    await ui.pickFiles(files);
    await ui.pickOutDir("/home/me/PDFs");
    await shoot("three-files");
    await ui.reply(await ui.convert(files, "/home/me/PDFs"), { results: [
      { input: files[0], ok: true, message: "2024-03-01 Invoice from the printer.eml -> /home/me/PDFs/Printer - Invoice - 2024-03-01.pdf (2 pages)" },
      { input: files[1], ok: false, message: "/home/me/PDFs/Minutes of the board meeting.msg: CFB container but not readable as .msg: no property stream\nSUMMARY: 1 of 2 file(s) read" },
    ] });
    await shoot("results");
    await ui.close();
  }
});
