// The web build in a real browser: headless Chromium (WebGL 2 on SwiftShader) driven through
// puppeteer-core. A fresh browser profile loads the page, which must draw the main menu; taps
// claim the daily reward, open the mode screen and start a taxi level whose HUD must be drawn;
// then the coin balance and the unlocks must still be there after a reload and in a new browser
// process on the same profile.
//
//   node web/browser_test.mjs SITE_DIR [--figures FILE]
//
// Prints one line per check and exits non-zero on the first failure. With --figures, writes the
// measured load and frame times as JSON.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import puppeteer from 'puppeteer-core';

const args = process.argv.slice(2);
const site = resolve(args[0] || 'build/web/site');
const figuresFile = args.includes('--figures') ? args[args.indexOf('--figures') + 1] : null;
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const viewport = { width: 854, height: 480, deviceScaleFactor: 1.5, hasTouch: true, isMobile: false };

// ---- A static server for the site, on 127.0.0.1 and a free port ----------------------------
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream' };
function serve(root) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (file !== root && !file.startsWith(root + sep)) { res.writeHead(403).end(); return; }
    try {
      if (!statSync(file).isFile()) throw new Error('not a file');
      res.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-store' });
      res.end(readFileSync(file));
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise(ok => server.listen(0, '127.0.0.1', () => ok(server)));
}

// ---- Checks ----------------------------------------------------------------------------------
let failed = false;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ` (${detail})` : ''}`);
  if (!ok) { failed = true; throw new Error(`failed: ${what}`); }
}

// A precondition of a step: silent when it holds.
function require(ok, what, detail = '') {
  if (!ok) check(false, what, detail);
}

const sleep = ms => new Promise(ok => setTimeout(ok, ms));

async function launch(profile) {
  const flags = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--window-size=854,480'];
  // Chromium refuses to run as root inside its sandbox; everyone else keeps it.
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, headless: true, userDataDir: profile, args: flags,
                            protocolTimeout: 120000 });
}

async function openGame(browser, url, log) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.on('console', m => log.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', e => log.push(`pageerror: ${e.message}`));
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

async function waitFor(page, fn, arg, what, timeout = 60000) {
  try {
    await page.waitForFunction(fn, { timeout, polling: 50 }, arg);
  } catch {
    check(false, what, 'timed out');
  }
}

const query = (page, what, ref) => page.evaluate((w, r) => window.quadline.query(w, r), what, ref);

async function waitShown(page, ref) {
  await waitFor(page, r => window.quadline && window.quadline.query('object', r).active === true, ref, `${ref} is shown`);
}

// Touches the centre of a UI object, as a finger would: screen pixels (y up) to CSS pixels.
async function tap(page, ref) {
  const o = await query(page, 'object', ref);
  require(o.active === true && Array.isArray(o.screen), `${ref} can be tapped`, JSON.stringify(o));
  const css = await page.evaluate(([x0, y0, x1, y1]) => {
    const c = document.getElementById('canvas');
    const sx = c.clientWidth / c.width, sy = c.clientHeight / c.height;
    return { x: (x0 + x1) / 2 * sx, y: (c.height - (y0 + y1) / 2) * sy };
  }, o.screen);
  await page.touchscreen.tap(css.x, css.y);
}

// The page as drawn, decoded in the page itself (no image library needed here): statistics of
// the whole frame and of the rectangles asked for (CSS pixels, y down).
async function pixels(page, rects = {}) {
  const png = await page.screenshot({ encoding: 'base64' });
  return page.evaluate(async (data, rects, dpr) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const g = c.getContext('2d', { willReadFrequently: true });
    g.drawImage(img, 0, 0);
    const stats = (x, y, w, h) => {
      const d = g.getImageData(Math.round(x * dpr), Math.round(y * dpr), Math.max(1, Math.round(w * dpr)),
                               Math.max(1, Math.round(h * dpr))).data;
      const colours = new Set();
      const mean = [0, 0, 0];
      for (let i = 0; i < d.length; i += 4) {
        colours.add((d[i] >> 3) << 10 | (d[i + 1] >> 3) << 5 | d[i + 2] >> 3);
        for (let k = 0; k < 3; ++k) mean[k] += d[i + k];
      }
      const n = d.length / 4;
      return { colours: colours.size, mean: mean.map(v => v / n) };
    };
    const out = { width: img.width, height: img.height, frame: stats(0, 0, img.width / dpr, img.height / dpr) };
    for (const [name, r] of Object.entries(rects)) out[name] = stats(r.x, r.y, r.w, r.h);
    return out;
  }, png, rects, viewport.deviceScaleFactor);
}

// A UI object's rectangle in CSS pixels, y down.
async function cssRect(page, ref) {
  const o = await query(page, 'object', ref);
  require(Array.isArray(o.screen), `${ref} has a rectangle`, JSON.stringify(o));
  return page.evaluate(([x0, y0, x1, y1]) => {
    const c = document.getElementById('canvas');
    const sx = c.clientWidth / c.width, sy = c.clientHeight / c.height;
    return { x: x0 * sx, y: (c.height - y1) * sy, w: (x1 - x0) * sx, h: (y1 - y0) * sy };
  }, o.screen);
}

const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

async function waitSaved(page) {
  await waitFor(page, () => window.quadline.state.syncs > 0 && !window.Module.qlSyncPending(), null,
                'the store reached the browser storage');
  require((await page.evaluate(() => window.quadline.state.syncError)) === null, 'no storage error');
}

// A headless window can lose the focus on a busy machine, which pauses the game as it does on a
// desktop; the window gets it back so that what follows runs the game.
async function refocus(page) {
  await page.bringToFront();
  await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
  await waitFor(page, () => window.quadline.query('scene').paused === false, null, 'the game runs, not paused');
}

async function prefInt(page, key) {
  const p = await query(page, 'pref', key);
  return p.exists ? p.int : null;
}

// ---- The run ---------------------------------------------------------------------------------
const server = await serve(site);
const url = `http://127.0.0.1:${server.address().port}/index.html`;
const profile = mkdtempSync(join(tmpdir(), 'quadline-browser-'));
const log = [];
const figures = {};
let browser;
try {
  browser = await launch(profile);
  let page = await openGame(browser, url, log);

  // Main menu: first frame, then its pixels. A first launch shows the daily reward over it.
  await waitFor(page, () => window.quadline && 'MainMenu' in window.quadline.state.firstFrameAt, null,
                'the main menu is drawn');
  figures.firstMainMenuFrameMs = await page.evaluate(() => window.quadline.state.firstFrameAt.MainMenu);
  check(true, 'first main-menu frame', `${figures.firstMainMenuFrameMs.toFixed(0)} ms after navigation`);
  const size = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return { w: c.width, h: c.height, cw: c.clientWidth, ch: c.clientHeight, dpr: devicePixelRatio };
  });
  check(size.cw === viewport.width && size.ch === viewport.height &&
        size.w === Math.round(viewport.width * size.dpr) && size.h === Math.round(viewport.height * size.dpr),
        'the canvas fills the page at the device pixel ratio', JSON.stringify(size));
  check((await prefInt(page, 'MyCoins')) === 100 && (await prefInt(page, 'Taxi1Unlocked')) === 1,
        'a fresh profile starts with the first-run coins and unlocks');

  await waitShown(page, '#ButtonClaim');
  await sleep(300);
  const menu = await pixels(page, { play: await cssRect(page, '/Canvas/MainMenu/PlayButton'),
                                    claim: await cssRect(page, '#ButtonClaim') });
  check(menu.frame.colours > 50, 'the main menu frame is drawn', `${menu.frame.colours} colours`);
  // The claim button is green with dark text; the frame around it is not.
  const claimGreen = menu.claim.mean[1] > menu.claim.mean[0] + 40 && menu.claim.mean[1] > menu.claim.mean[2] + 40;
  check(claimGreen && menu.claim.colours > 4, 'the daily reward claim button is drawn green with its label',
        JSON.stringify(menu.claim));

  // Sound starts at the first touch. Headless Chromium lets pages play at once, so the context
  // is held first, as a phone's browser holds it until the user touches the page.
  const audio = () => window.Module.SDL2 && window.Module.SDL2.audioContext ? window.Module.SDL2.audioContext.state : 'none';
  await page.evaluate(() => window.Module.SDL2 && window.Module.SDL2.audioContext && window.Module.SDL2.audioContext.suspend());
  check((await page.evaluate(audio)) === 'suspended', 'sound is held before the first touch');
  await tap(page, '#ButtonClaim');
  await waitFor(page, `(${audio})() === 'running'`, null, 'sound starts at the first touch');
  check(true, 'sound starts at the first touch');
  await waitFor(page, () => window.quadline.query('pref', 'MyCoins').int === 250, null, 'claiming pays 150 coins');
  check(true, 'claiming pays 150 coins');
  await sleep(500);
  for (const closeRef of ['#ButtonCloseReward', '#ButtonCloseWindow']) {
    if ((await query(page, 'object', closeRef)).active) { await tap(page, closeRef); await sleep(500); }
  }
  await waitFor(page, () => !window.quadline.query('object', '#ButtonClaim').active, null, 'the daily reward closes');
  await sleep(300);
  const menuOpen = await pixels(page, { play: await cssRect(page, '/Canvas/MainMenu/PlayButton') });
  check(menuOpen.play.colours > 4, 'the Play button is drawn with its label', JSON.stringify(menuOpen.play));

  // Play opens the mode screen.
  await tap(page, '/Canvas/MainMenu/PlayButton');
  await waitShown(page, '/Canvas/ModeScreen');
  await waitShown(page, '/Canvas/ModeScreen/TaxiCard');
  await sleep(500);
  const modes = await pixels(page, { play: await cssRect(page, '/Canvas/MainMenu/PlayButton'),
                                     taxi: await cssRect(page, '/Canvas/ModeScreen/TaxiCard') });
  check(distance(modes.play.mean, menuOpen.play.mean) > 10 && modes.taxi.colours > 4,
        'a tap on Play draws the mode screen', `${JSON.stringify(modes.taxi)}`);

  // Taxi, the first vehicle, level 1: the level starts and its HUD is drawn.
  await tap(page, '/Canvas/ModeScreen/TaxiCard');
  await waitShown(page, '/Canvas/Showroom/SelectButton');
  await tap(page, '/Canvas/Showroom/SelectButton');
  await waitFor(page, () => !window.quadline.query('object', '/Canvas/TaxiLevels/ScrollView/Content/Level_1/Lock').active &&
                            window.quadline.query('object', '/Canvas/TaxiLevels').active, null, 'the taxi levels are shown');
  await sleep(300);
  await tap(page, '/Canvas/TaxiLevels/ScrollView/Content/Level_1');
  await waitFor(page, () => 'taxi' in window.quadline.state.firstFrameAt, null, 'the taxi level starts', 90000);
  // The local ad network has its adverts ready in the page; an interstitial that opens with the
  // level closes at a tap on its close button.
  check(log.some(l => l.includes('ads: rewarded video available')), 'the local ad network loads its adverts');
  await sleep(500);
  if ((await query(page, 'object', '#Interstitial')).active === true) {
    await tap(page, '#Interstitial/Close');
    await waitFor(page, () => window.quadline.query('object', '#Interstitial').active !== true, null,
                  'the advert closes at a tap on its close button');
  }
  await waitShown(page, '#PauseButton');
  await sleep(1500);
  const level = await pixels(page, { pause: await cssRect(page, '#PauseButton') });
  check(level.frame.colours > 100 && level.pause.colours > 4, 'the level and its HUD are drawn',
        `${level.frame.colours} colours, pause button ${JSON.stringify(level.pause)}`);
  // Under way on the keyboard: Start, then the throttle held while the frames are timed.
  await tap(page, '#StartButton');
  await waitFor(page, () => window.quadline.query('object', '#StartButton').active !== true, null, 'the level starts');
  await page.keyboard.down('ArrowUp');
  await refocus(page);
  // Frame time of the level: the game's code per frame, and the browser's frame interval.
  const t0 = await page.evaluate(() => [performance.now(), window.quadline.state.frames]);
  await sleep(4000);
  const t1 = await page.evaluate(() => [performance.now(), window.quadline.state.frames, window.quadline.state.frameMs.slice(-120)]);
  require((await query(page, 'scene')).paused === false, 'the level ran unpaused while it was timed');
  const ms = t1[2];
  figures.levelFrameCodeMs = ms.reduce((a, b) => a + b, 0) / ms.length;
  figures.levelFrameIntervalMs = (t1[0] - t0[0]) / Math.max(1, t1[1] - t0[1]);
  await page.keyboard.up('ArrowUp');
  check(true, 'level frame time', `${figures.levelFrameCodeMs.toFixed(1)} ms in the game's code, ` +
        `${figures.levelFrameIntervalMs.toFixed(1)} ms between frames`);
  // A program that fails to build draws nothing, or a plainer look, and says so only in the log.
  const unbuilt = log.filter(line => /shader '.*' .*does not (compile|link)/.test(line));
  check(unbuilt.length === 0, 'every shader the level has drawn with builds', unbuilt.length ? unbuilt[0].slice(0, 300) : '');
  check((await prefInt(page, 'CurrentLevel_Taxi')) === 1 && (await prefInt(page, 'ModeSelection')) === 2,
        'the level choice is stored');
  // P pauses; a mouse click on Resume carries on.
  await page.keyboard.press('p');
  await waitShown(page, '#ResumeButton');
  const resume = await cssRect(page, '#ResumeButton');
  await page.mouse.click(resume.x + resume.w / 2, resume.y + resume.h / 2);
  await waitFor(page, () => window.quadline.query('object', '#ResumeButton').active !== true, null,
                'a click on Resume closes the pause dialog');
  check(true, 'the keyboard pauses and the mouse resumes');
  await waitSaved(page);

  // Hiding the page pauses the game and writes the store to the browser storage at once.
  const setVisibility = hidden => page.evaluate(h => {
    Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
    Object.defineProperty(document, 'hidden', { value: h, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await refocus(page);
  const syncsBefore = await page.evaluate(() => window.quadline.state.syncs);
  await setVisibility(true);
  const hidden = await page.evaluate(() => [window.quadline.query('scene').paused, window.Module.qlSyncPending()]);
  check(hidden[0] === true && hidden[1] === true, 'hiding the page pauses the game and starts a save', JSON.stringify(hidden));
  await waitFor(page, n => window.quadline.state.syncs > n && !window.Module.qlSyncPending(), syncsBefore,
                'the save at page hidden finishes');
  await setVisibility(false);
  check((await query(page, 'scene')).paused === false, 'showing the page again resumes the game');

  // The same profile after a reload, then in a new browser process.
  const expectKept = async (page, when) => {
    await waitFor(page, () => window.quadline && 'MainMenu' in window.quadline.state.firstFrameAt, null,
                  `the main menu is drawn ${when}`);
    const kept = {};
    for (const key of ['MyCoins', 'Taxi1Unlocked', 'TaxiUnlocked', 'LevelUnlocked', 'CurrentLevel_Taxi', 'ModeSelection'])
      kept[key] = await prefInt(page, key);
    check(kept.MyCoins === 250 && kept.Taxi1Unlocked === 1 && kept.TaxiUnlocked === 1 && kept.LevelUnlocked === 1 &&
          kept.CurrentLevel_Taxi === 1 && kept.ModeSelection === 2, `coins and unlocks are kept ${when}`,
          JSON.stringify(kept));
    await waitFor(page, () => window.quadline.query('object', '/Canvas/MainMenu/Coins/Balance').text === '250', null,
                  `the main menu shows 250 coins ${when}`);
  };
  await page.reload({ waitUntil: 'load' });
  await expectKept(page, 'after a reload');
  await page.close();
  await browser.close();
  browser = await launch(profile);
  page = await openGame(browser, url, log);
  await expectKept(page, 'in a new browser process');
  const analytics = log.filter(l => l.includes('analytics {'));
  check(['Reward_Given_1', 'Play_Button_Clicked', 'Taxi_Mode_Clicked'].every(n => analytics.some(l => l.includes(`"name":"${n}"`))),
        'analytics events reach the console', `${analytics.length} lines`);
  const stored = await page.evaluate(() => window.Module.FS.readFile('/data/analytics.jsonl', { encoding: 'utf8' }));
  check(stored.includes('"name":"Reward_Given_1"') && stored.includes('"name":"Taxi_Mode_Clicked"'),
        'the analytics log is kept in the browser storage', `${stored.split('\n').length - 1} lines`);
  await browser.close();
  browser = null;
} catch (e) {
  if (!failed) console.log(`FAIL ${e.message}`);
  failed = true;
  console.log('--- page console (last 40 lines) ---');
  for (const line of log.slice(-40)) console.log(line);
} finally {
  if (browser) await browser.close().catch(() => {});
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
if (figuresFile) writeFileSync(figuresFile, JSON.stringify(figures, null, 2) + '\n');
process.exit(failed ? 1 : 0);
