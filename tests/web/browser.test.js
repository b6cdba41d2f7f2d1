// The web UI in a real browser: Debian's chromium, driven headless by
// playwright-core, against the built program on 127.0.0.1.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const PROGRAM = process.env.QUORREL_DESKTOP_BIN;
const CHROMIUM = process.env.QUORREL_CHROMIUM || '/usr/bin/chromium';

// A stored configuration with secrets the page must never show.
const STORED = {
  backend: 'Pi-Star',
  pistar_host: '127.0.0.1',
  device_callsign: 'DL0TST',
  wifi_ssid: 'Home',
  wifi_pass: 'stored-wifi-secret',
  wifi_profiles: [{ ssid: 'Home', password: 'stored-wifi-secret' }],
  pistar_ssh_pass: 'stored-ssh-secret',
  weather_api_key: 'stored-weather-key',
};

let workdir;
let program;
let output = '';
let baseUrl;
let browser;

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function waitForOutput(text, ms) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no "${text}" within ${ms} ms:\n${output}`)), ms);
    const check = () => {
      if (output.includes(text)) {
        clearTimeout(timer);
        resolve();
      } else if (program.exitCode !== null) {
        clearTimeout(timer);
        reject(new Error(`program ended (${program.exitCode}):\n${output}`));
      } else {
        setTimeout(check, 20);
      }
    };
    check();
  });
}

function storedFile() {
  return fs.readFileSync(path.join(workdir, 'sdcard', 'config.json'));
}

before(async () => {
  assert.ok(PROGRAM && fs.existsSync(PROGRAM), 'QUORREL_DESKTOP_BIN names the built program');
  assert.ok(fs.existsSync(CHROMIUM), `${CHROMIUM} is installed (scripts/install-deps.sh)`);
  workdir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorrel-browser-'));
  fs.mkdirSync(path.join(workdir, 'sdcard'), { mode: 0o700 });
  fs.writeFileSync(path.join(workdir, 'sdcard', 'config.json'), JSON.stringify(STORED, null, 2));

  const port = await freePort();
  baseUrl = `http://127.0.0.1:${port}`;
  const env = {};
  for (const [k, v] of Object.entries(process.env)) {
    if (!k.startsWith('QUORREL_DESKTOP_') && !/_proxy$/i.test(k)) env[k] = v;
  }
  Object.assign(env, { SDL_VIDEODRIVER: 'dummy', QUORREL_DESKTOP_WEB_PORT: String(port) });
  program = spawn(PROGRAM, [], { cwd: workdir, env, stdio: ['ignore', 'pipe', 'pipe'] });
  program.stdout.on('data', (d) => { output += d; });
  program.stderr.on('data', (d) => { output += d; });
  await waitForOutput('Web UI listening at', 60000);

  browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-proxy-server'],
  });
});

// Every wait of a page only guards against a hang: on a loaded machine a
// click or a navigation can take longer than Playwright's 30 s, while the
// entry's own limit still ends a run that hangs.
const PAGE_WAIT_MS = 120000;

// A click scrolls its element into view and presses where the element then
// stands; the pages scroll smoothly, so on a loaded machine the element is
// still moving and the press lands beside it. The pages under test scroll at once.
const NO_SMOOTH_SCROLL = `document.addEventListener('DOMContentLoaded', () => {
  const style = document.createElement('style');
  style.textContent = 'html{scroll-behavior:auto !important}';
  document.head.appendChild(style);
});`;

async function newPage() {
  const page = await browser.newPage();
  page.setDefaultTimeout(PAGE_WAIT_MS);
  await page.addInitScript(NO_SMOOTH_SCROLL);
  return page;
}

after(async () => {
  if (browser) await browser.close();
  if (program && program.exitCode === null) {
    const ended = new Promise((resolve) => program.once('exit', (code) => resolve(code)));
    program.kill('SIGTERM');
    assert.equal(await ended, 0, output);
  }
  if (workdir) fs.rmSync(workdir, { recursive: true, force: true });
});

test('the page shows its head and status box, and no stored secret', async () => {
  const page = await newPage();
  await page.goto(baseUrl + '/');
  assert.equal(await page.title(), 'Quorrel');
  assert.equal(await page.textContent('.brand'), 'Quorrel');
  assert.match(await page.textContent('.page-head h1'), /Configuration$/);
  const rows = await page.$$eval('.status-box .status-row', (els) =>
    els.map((e) => [e.querySelector('.status-key').textContent, e.querySelector('.status-val').textContent]));
  assert.deepEqual(rows.map((r) => r[0]), ['Device IP', 'Device', 'Backend', 'MMDVM Host',
    'DVSwitch Host', 'SVXLink Host', 'APRS', 'HAMQSL', 'Callsign', 'Build']);
  const values = Object.fromEntries(rows);
  assert.equal(values.Device, 'Desktop SDL2');
  assert.equal(values.Backend, 'Pi-Star');
  assert.equal(values['MMDVM Host'], '127.0.0.1');
  assert.equal(values.Callsign, 'DL0TST');

  for (const id of ['wifi_pass_1', 'wifi_pass_2', 'pistar_ssh_pass', 'weather_api_key']) {
    assert.equal(await page.getAttribute('#' + id, 'type'), 'password', id);
    assert.equal(await page.inputValue('#' + id), '', id);
  }
  assert.equal(await page.inputValue('#wifi_ssid_1'), 'Home');
  const html = await page.content();
  for (const secret of ['stored-wifi-secret', 'stored-ssh-secret', 'stored-weather-key']) {
    assert.ok(!html.includes(secret), secret);
  }
  await page.close();
});

test('a colour picker writes its colour into the text field', async () => {
  const page = await newPage();
  await page.goto(baseUrl + '/');
  await page.fill('#accent_picker', '#ff8800');
  assert.equal(await page.inputValue('#accent'), '#ff8800');
  // Only the text field is posted.
  assert.equal(await page.getAttribute('#accent_picker', 'name'), null);
  await page.close();
});

test('repeated submits keep one hex twin per Wi-Fi field', async () => {
  const page = await newPage();
  await page.goto(baseUrl + '/');
  const twins = await page.evaluate(() => {
    const form = document.getElementById('config-form');
    form.addEventListener('submit', (e) => e.preventDefault());
    document.getElementById('wifi_pass_2').value = '';
    form.requestSubmit();
    form.requestSubmit();
    return [...form.querySelectorAll('input[type=hidden]')].map((e) => [e.name, e.value]);
  });
  assert.equal(twins.length, 10);
  assert.deepEqual(new Set(twins.map((t) => t[0])).size, 10);
  assert.deepEqual(twins.find((t) => t[0] === 'wifi_ssid_1_hex'), ['wifi_ssid_1_hex', '486f6d65']);
  assert.deepEqual(twins.find((t) => t[0] === 'wifi_pass_2_hex'), ['wifi_pass_2_hex', '']);
  await page.close();
});

test('a typed Wi-Fi name and password travel as hex twins and are stored byte for byte', async () => {
  const page = await newPage();
  await page.goto(baseUrl + '/');
  await page.fill('#wifi_ssid_1', 'Café');
  await page.fill('#wifi_pass_1', 'p&ss=1');
  const [posted] = await Promise.all([
    page.waitForRequest((r) => r.url().endsWith('/save') && r.method() === 'POST'),
    page.click('button[type=submit]'),
  ]);
  await page.waitForLoadState('load');
  const form = new URLSearchParams(posted.postData());
  assert.equal(form.get('wifi_ssid_1_hex'), '436166c3a9');
  assert.equal(form.get('wifi_pass_1_hex'), '702673733d31');
  assert.equal(form.get('wifi_ssid_1'), 'Café');
  assert.equal(form.get('pistar_ssh_pass'), '');  // the stored one is kept

  assert.match(await page.textContent('h1'), /Configuration saved/);
  // The desktop's network counts as connected once the display has booted.
  assert.equal(await page.textContent('.status-row .status-val'), '127.0.0.1');

  const file = storedFile();
  assert.ok(file.includes(Buffer.from('"ssid": "Caf\u00e9", "password": "p&ss=1"', 'utf8')),
    file.toString('utf8'));
  const saved = JSON.parse(file.toString('utf8'));
  assert.equal(saved.wifi_ssid, 'Café');
  assert.equal(saved.wifi_pass, 'p&ss=1');
  assert.equal(saved.pistar_ssh_pass, 'stored-ssh-secret');
  assert.equal(saved.weather_api_key, 'stored-weather-key');

  if (process.env.QUORREL_WEB_SCREENSHOT) {
    await page.goto(baseUrl + '/');
    await page.setViewportSize({ width: 1400, height: 1000 });
    await page.screenshot({ path: process.env.QUORREL_WEB_SCREENSHOT, fullPage: true });
  }
  await page.close();
});

test('the firmware form announces the file size and locks its button while uploading', async () => {
  const page = await newPage();
  await page.goto(baseUrl + '/app/ota');
  assert.match(await page.textContent('.page-head h1'), /OTA firmware update$/);
  assert.equal(await page.getAttribute('.side-link.active', 'href'), '/app/ota');
  const file = { name: 'app.bin', mimeType: 'application/octet-stream', buffer: Buffer.alloc(2048, 0x41) };
  // What the script does on submit, read before the browser leaves the page.
  await page.setInputFiles('#firmware', file);
  const state = await page.evaluate(() => {
    const form = document.getElementById('ota-form');
    form.addEventListener('submit', (e) => e.preventDefault());
    form.requestSubmit();
    const button = document.getElementById('ota-submit');
    return [form.getAttribute('action'), button.disabled, button.textContent,
      document.getElementById('ota-note').textContent];
  });
  assert.deepEqual(state, ['/app/ota?size=2048', true, 'Uploading...',
    'Uploading 2.0 KB. Do not close this tab.']);

  // The upload itself: not an application image, so it is refused and the program runs on.
  await page.goto(baseUrl + '/app/ota');
  await page.setInputFiles('#firmware', file);
  const [posted] = await Promise.all([
    page.waitForRequest((r) => r.method() === 'POST'),
    page.waitForNavigation(),
    page.click('#ota-submit'),
  ]);
  assert.equal(new URL(posted.url()).search, '?size=2048');
  assert.match(await page.textContent('h1'), /OTA update failed/);
  assert.match(await page.textContent('.page-sub'), /The first byte is not 0xE9/);
  assert.equal(program.exitCode, null);
  await page.close();
});

test('a quick-action preset survives a save and a reload, and its run button answers', async () => {
  const page = await newPage();
  await page.goto(baseUrl + '/');
  await page.check('#quick_action_2_enabled');
  await page.check('#quick_action_2_use_sudo');
  await page.fill('#quick_action_2_label', 'TG "91" & <more>');
  await page.fill('#quick_action_2_command', "pistar-link 'tg 91'");
  await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
  assert.match(await page.textContent('h1'), /Configuration saved/);

  await page.goto(baseUrl + '/');
  assert.equal(await page.isChecked('#quick_action_2_enabled'), true);
  assert.equal(await page.isChecked('#quick_action_2_use_sudo'), true);
  assert.equal(await page.inputValue('#quick_action_2_label'), 'TG "91" & <more>');
  assert.equal(await page.inputValue('#quick_action_2_command'), "pistar-link 'tg 91'");
  const saved = JSON.parse(storedFile().toString('utf8'));
  assert.deepEqual(saved.quick_actions[1],
    { enabled: true, use_sudo: true, label: 'TG "91" & <more>', command: "pistar-link 'tg 91'" });

  // "Run now" is a link of the UI's own page: the route runs it (and this build says why it cannot).
  await Promise.all([page.waitForNavigation(), page.click('a[href="/quick-action?slot=2"]')]);
  assert.match(await page.textContent('h1'), /Quick action failed/);
  assert.equal(await page.textContent('.page-sub'), 'Enable SSH remote control in the config page first.');
  await page.close();
});

// The source pages with a password field: a typed secret is stored and never
// shown again; left empty, the stored one stays.
const SECRET_PAGES = [
  { path: '/app/dvswitch', secret: 'dvswitch_ssh_pass', field: 'dvswitch_host', typed: '127.0.0.5',
    stored: '127.0.0.5', heading: /DVSwitch saved/ },
  { path: '/app/svxlink', secret: 'svxlink_ssh_pass', field: 'svxlink_host', typed: ' 127.0.0.6 ',
    stored: '127.0.0.6', heading: /SVXLink configuration saved/ },
  { path: '/app/aprs', secret: 'aprs_api_key', field: 'aprs_center_lat', typed: '52.5',
    stored: '52.5', heading: /APRS settings saved/ },
  { path: '/app/alerts', secret: 'meteoalarm_api_token', field: 'meteoalarm_country_code', typed: 'at',
    stored: 'AT', heading: /Alert settings saved/ },
];

async function submitSourcePage(page, path) {
  const [posted] = await Promise.all([
    page.waitForRequest((r) => r.url().endsWith(path) && r.method() === 'POST'),
    page.click('button[type=submit]'),
  ]);
  await page.waitForLoadState('load');
  return new URLSearchParams(posted.postData());
}

for (const p of SECRET_PAGES) {
  test(`${p.path}: a typed secret is kept, never shown, and an empty field keeps it`, async () => {
    const page = await newPage();
    const secret = `typed-${p.secret}-secret`;
    await page.goto(baseUrl + p.path);
    assert.equal(await page.getAttribute('#' + p.secret, 'type'), 'password');
    assert.equal(await page.getAttribute(`.side-link[href='${p.path}']`, 'class'), 'side-link active');
    await page.fill('#' + p.secret, secret);
    await submitSourcePage(page, p.path);
    assert.match(await page.textContent('h1'), p.heading);
    assert.equal(JSON.parse(storedFile().toString('utf8'))[p.secret], secret);

    await page.goto(baseUrl + p.path);
    assert.equal(await page.inputValue('#' + p.secret), '');
    assert.ok(!(await page.content()).includes(secret));
    await page.fill('#' + p.field, p.typed);
    const form = await submitSourcePage(page, p.path);
    assert.equal(form.get(p.secret), '');
    assert.match(await page.textContent('h1'), p.heading);
    const saved = JSON.parse(storedFile().toString('utf8'));
    assert.equal(saved[p.secret], secret);
    assert.equal(saved[p.field], p.stored);

    await page.goto(baseUrl + p.path);
    assert.equal(await page.inputValue('#' + p.secret), '');
    assert.equal(await page.inputValue('#' + p.field), p.stored);
    assert.ok(!(await page.content()).includes(secret));
    await page.close();
  });
}

test('the file manager lists, makes a folder, uploads, edits, renames and deletes', async () => {
  const disk = (p) => path.join(workdir, 'sdcard', p);
  const page = await newPage();
  let answer = '';
  page.on('dialog', (d) => d.accept(answer));
  const row = (name) => page.locator('#fm-list tr', { hasText: name });
  await page.goto(baseUrl + '/app/files');
  await row('config.json').waitFor();
  assert.equal(await page.textContent('#fm-path'), '/');

  answer = 'docs';
  await page.click('#fm-new-folder');
  await row('docs').waitFor();
  assert.ok(fs.statSync(disk('docs')).isDirectory());
  // Folders come first, whatever their name.
  assert.match(await page.textContent('#fm-list tr:first-child'), /docs/);

  await row('docs').dblclick();
  await page.waitForFunction(() => document.getElementById('fm-path').textContent === '/docs');
  assert.match(await page.textContent('#fm-list'), /Folder is empty/);

  // The table's background offers only the upload.
  await page.click('#fm-list tr', { button: 'right' });
  const shown = await page.$$eval('#fm-context button', (bs) =>
    bs.filter((b) => b.style.display !== 'none').map((b) => b.getAttribute('data-act')));
  assert.deepEqual(shown, ['upload']);
  await page.click('#fm-context [data-act=upload]');
  await page.setInputFiles('#fm-upload-file', { name: 'note.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') });
  assert.equal(await page.isChecked('#fm-upload-extract'), false);
  await page.click('#fm-upload-form button[type=submit]');
  await page.waitForFunction(() => document.getElementById('fm-upload-status').textContent === 'Uploaded /docs/note.txt.');
  assert.equal(fs.readFileSync(disk('docs/note.txt'), 'utf8'), 'hello');
  await page.click('#fm-modal-close');

  // Double-click opens a file in the editor.
  await row('note.txt').dblclick();
  await page.waitForFunction(() => document.getElementById('fm-editor').value === 'hello');
  await page.fill('#fm-editor', 'hello, edited\nsecond line');
  await page.click('#fm-save');
  await page.waitForFunction(() => document.getElementById('fm-edit-status').textContent === 'Saved /docs/note.txt');
  assert.equal(fs.readFileSync(disk('docs/note.txt'), 'utf8'), 'hello, edited\nsecond line');
  await page.click('#fm-modal-close');

  await row('note.txt').click({ button: 'right' });
  const onFile = await page.$$eval('#fm-context button', (bs) =>
    bs.filter((b) => b.style.display !== 'none').map((b) => b.getAttribute('data-act')));
  assert.deepEqual(onFile, ['details', 'upload', 'editor', 'download', 'rename', 'delete']);
  answer = 'renamed.txt';
  await page.click('#fm-context [data-act=rename]');
  await row('renamed.txt').waitFor();
  assert.ok(!fs.existsSync(disk('docs/note.txt')));
  assert.equal(fs.readFileSync(disk('docs/renamed.txt'), 'utf8'), 'hello, edited\nsecond line');

  await row('renamed.txt').click({ button: 'right' });
  await page.click('#fm-context [data-act=delete]');
  await page.waitForFunction(() => document.getElementById('fm-status').textContent === 'Deleted /docs/renamed.txt');
  assert.ok(!fs.existsSync(disk('docs/renamed.txt')));

  await page.click('#fm-up');
  await page.waitForFunction(() => document.getElementById('fm-path').textContent === '/');
  await page.close();
});

test('a name no request can reach is listed but offers nothing to do to it', async () => {
  // Put there by other means: a name whose bytes are not UTF-8.
  const folder = path.join(workdir, 'sdcard', 'odd');
  fs.mkdirSync(folder);
  fs.writeFileSync(Buffer.concat([Buffer.from(folder + '/'), Buffer.from([0xff, 0x2e, 0x74])]), 'x');
  fs.writeFileSync(path.join(folder, 'fine.txt'), 'fine');
  const page = await newPage();
  await page.goto(baseUrl + '/app/files');
  await page.locator('#fm-list tr', { hasText: 'odd' }).dblclick();
  const odd = page.locator('#fm-list tr', { hasText: '\ufffd.t' });
  await odd.waitFor();
  const offered = async (row) => {
    await row.click({ button: 'right' });
    return page.$$eval('#fm-context button', (bs) =>
      bs.filter((b) => b.style.display !== 'none').map((b) => b.getAttribute('data-act')));
  };
  assert.deepEqual(await offered(odd), ['details', 'upload']);
  assert.deepEqual(await offered(page.locator('#fm-list tr', { hasText: 'fine.txt' })),
                   ['details', 'upload', 'editor', 'download', 'rename', 'delete']);
  await odd.click({ button: 'right' });
  await page.click('#fm-context [data-act=details]');
  assert.match(await page.textContent('#fm-modal-body'), /cannot be opened, renamed or deleted/);
  assert.equal(await page.locator('#fm-modal-body [data-do]').count(), 0);
  await page.click('#fm-modal-close');
  // A double click opens no editor on it.
  await odd.dblclick();
  assert.equal(await page.isVisible('#fm-backdrop'), false);
  await page.close();
});
