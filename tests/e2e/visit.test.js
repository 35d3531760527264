// A whole visit in headless Chromium against the local service: register
// without and with consent, activate through the mailed link, log in, clock
// in, clock out, find that "back" after "Abmelden" cannot book and that the
// visit's old addresses are refused, ask for an hours list, see the hours in
// "Meine Stunden" and go back to the clock, reset a forgotten password
// through the mailed link, change the password, enter a forgotten clock-out
// afterwards and see the office's decision and correction in "Meine
// Stunden", see Soll and Ist of a target and print the month sheet, book at
// the terminal at the door by badge and by PIN, and find
// the clock page
// refused inside a frame of another site. No page may report a breach of
// its Content-Security-Policy, and axe-core may find nothing on any page
// shown. Every confirmation is read
// from the page and every step is checked in the database. The service runs under a
// URL prefix, so the relative links of the pages are tested as well. The
// program runs in the persistent mode (run-local.sh's default), so the whole
// visit is served by the same long-lived workers.
//
// Environment (set by CTest): STEMPELUHR_SOURCE_DIR, STEMPELUHR_BUILD_DIR,
// NODE_PATH (where playwright-core is installed).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const path = require('node:path');
const { chromium } = require('playwright-core');

const kSource = process.env.STEMPELUHR_SOURCE_DIR;
const kBuild = process.env.STEMPELUHR_BUILD_DIR;
const kVar = path.join(kBuild, 'e2e-var');
const kShots = path.join(kBuild, 'screenshots');
const kPrefix = '/zeit/';
const kStartTimeoutMs = 180000;
const kMailTimeoutMs = 30000;
const kUser = 'mia.berg';
const kPassword = 'Uhr-2024-geheim';
const kMail = 'mia.berg@example.org';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Rows of a query on the service's private database, as arrays of strings.
function sql(query) {
  const out = execFileSync(
    path.join(kSource, 'scripts/private-mariadb.sh'),
    ['sql', path.join(kVar, 'mariadb'), 'stempeluhr'],
    { input: query, encoding: 'utf8' });
  return out.split('\n').filter((line) => line !== '').slice(1).map((line) => line.split('\t'));
}

// Starts scripts/run-local.sh and resolves once it prints its address.
function startService(port) {
  const child = spawn(path.join(kSource, 'scripts/run-local.sh'),
    ['--port', String(port), '--prefix', kPrefix, '--var', kVar, '--build', kBuild,
      '--no-deps', '--no-build'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  const service = { child, output: '' };
  const collect = (chunk) => { service.output += chunk.toString(); };
  child.stdout.on('data', collect);
  child.stderr.on('data', collect);
  service.ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`service did not start:\n${service.output}`)),
      kStartTimeoutMs);
    child.stdout.on('data', () => {
      const match = service.output.match(/^stempeluhr: ready at (\S+)$/m);
      if (match) { clearTimeout(timer); resolve(match[1]); }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`service ended with ${code}:\n${service.output}`));
    });
  });
  service.stop = () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once('exit', resolve);
    child.kill('SIGTERM');
  });
  return service;
}

// The link to `route` ("approve", "reset"), from a mail that the mail
// process wrote (file transport): what the user would click in his mail
// program.
async function mailedLink(route) {
  const deadline = Date.now() + kMailTimeoutMs;
  const folder = path.join(kVar, 'mail');
  while (Date.now() < deadline) {
    const mails = fs.existsSync(folder) ? fs.readdirSync(folder).filter((name) => name.endsWith('.eml')) : [];
    for (const name of mails) {
      // Undo quoted-printable soft breaks and escapes; harmless for 7-bit text.
      const text = fs.readFileSync(path.join(folder, name), 'utf8')
        .replace(/=\r?\n/g, '').replace(/=([0-9A-F]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
      const found = text.match(new RegExp(`https?://\\S*${route}\\?ID=[0-9a-f]+`));
      if (found) return found[0];
    }
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  throw new Error(`no mail with a ${route} link within ${kMailTimeoutMs} ms`);
}

test('a new user registers, activates, clocks in and out and asks for hours', async (t) => {
  fs.rmSync(kVar, { recursive: true, force: true });
  fs.rmSync(kShots, { recursive: true, force: true });
  fs.mkdirSync(kShots, { recursive: true });
  const service = startService(await freePort());
  t.after(() => service.stop());
  const base = await service.ready;
  assert.match(service.output, /stempeluhr is running \(persistent mode\)/);
  assert.ok(base.endsWith(kPrefix), base);

  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  t.after(() => browser.close());
  // A fresh profile in a folder of its own (launchPersistentContext would
  // take the folder; a plain context is already a new, empty profile).
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'de-DE' });
  const page = await context.newPage();
  const origin = new URL(base).origin;
  const outside = [];
  page.on('request', (request) => {
    if (!request.url().startsWith(origin)) outside.push(request.url());
  });
  // Chromium reports every breach of a page's policy on the console.
  const violations = [];
  page.on('console', (entry) => {
    if (/Content.Security.Policy/i.test(entry.text())) violations.push(`${page.url()}: ${entry.text()}`);
  });

  // axe-core checks each page that gets a screenshot; its findings are
  // collected and must be none at the end.
  const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  const accessibility = [];
  const checkAccessibility = async (name) => {
    await page.evaluate(axeSource);
    const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
    for (const violation of result.violations) {
      const where = violation.nodes.map((node) => node.target.join(' ')).join(', ');
      accessibility.push(`${name}: ${violation.id} (${violation.impact}) at ${where}`);
    }
  };

  let shot = 0;
  // Each page twice: desktop and phone width.
  // `ours` false: the browser's own page (its error page after "back").
  const screenshot = async (name, ours = true) => {
    if (ours) await checkAccessibility(name);
    shot += 1;
    const file = `${String(shot).padStart(2, '0')}-${name}`;
    await page.screenshot({ path: path.join(kShots, `${file}.png`), fullPage: true });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: path.join(kShots, `${file}-phone.png`), fullPage: true });
    await page.setViewportSize({ width: 1280, height: 800 });
  };
  const message = async () => (await page.locator('.message').innerText()).trim();
  const login = async (password = kPassword) => {
    await page.goto(base);
    await page.getByLabel('Benutzername', { exact: true }).fill(kUser);
    await page.getByLabel('Passwort', { exact: true }).fill(password);
    await page.getByRole('button', { name: 'Anmelden' }).click();
  };
  // Steps build on each other: after a failure the rest are skipped.
  let failed = false;
  const step = (name, fn) => t.test(name, { skip: failed && 'an earlier step failed' }, async () => {
    try {
      await fn();
    } catch (error) {
      failed = true;
      throw error;
    }
  });
  const userRow = () => sql(`SELECT iduser, LastIn FROM user WHERE Name = '${kUser}'`);

  await step('login page and registration form', async () => {
    const response = await page.goto(base);
    assert.equal(response.status(), 200);
    assert.match(response.headers()['content-security-policy'], /frame-ancestors 'none'/);
    assert.equal(response.headers()['x-frame-options'], 'DENY');
    await screenshot('login');
    await page.getByRole('link', { name: 'Neues Konto anlegen' }).click();
    assert.equal(page.url(), `${base}register.html`);
    await screenshot('register');
  });

  const fillRegistration = async () => {
    await page.goto(`${base}register.html`);
    await page.getByLabel('Benutzername', { exact: true }).fill(kUser);
    await page.getByLabel('Passwort', { exact: true }).fill(kPassword);
    await page.getByLabel('Mail-Adresse', { exact: true }).fill(kMail);
  };

  await step('registration without consent is refused', async () => {
    await fillRegistration();
    await page.getByRole('button', { name: 'Konto anlegen' }).click();
    assert.equal(page.url(), `${base}account`);
    assert.match(await message(), /Bitte stimmen Sie den AGBs zu\./);
    await screenshot('no-consent');
    assert.deepEqual(userRow(), []);
  });

  await step('registration with consent creates the account', async () => {
    await fillRegistration();
    await page.getByLabel(/Ich stimme den Nutzungsbedingungen zu/).check();
    await page.getByRole('button', { name: 'Konto anlegen' }).click();
    const text = await message();
    assert.match(text, /Account erstellt\./);
    assert.ok(text.endsWith(kMail), text);
    await screenshot('account-created');
    const [[id, state]] = userRow();
    assert.equal(state, 'Z');
    assert.deepEqual(sql(`SELECT Action, Intervall FROM jobs WHERE idUser = ${id}`), [['regmail', '0']]);
  });

  await step('the activation link activates the account', async () => {
    const link = await mailedLink('approve');
    assert.ok(link.startsWith(`${base}approve?ID=`), link);
    await page.goto(link);
    assert.equal(await message(), `Account aktiviert ${kUser}`);
    await screenshot('activated');
    assert.equal(userRow()[0][1], 'G');
  });

  await step('a wrong password is refused', async () => {
    await page.goto(base);
    await page.getByLabel('Benutzername', { exact: true }).fill(kUser);
    await page.getByLabel('Passwort', { exact: true }).fill('falsch');
    await page.getByRole('button', { name: 'Anmelden' }).click();
    assert.equal(await message(), 'Falsches PWD');
    await screenshot('wrong-password');
  });

  await step('clock in', async () => {
    await login();
    assert.equal(await page.getByRole('heading', { level: 1 }).innerText(), `Hallo ${kUser}`);
    await screenshot('kommen');
    await page.getByRole('button', { name: 'Kommen', exact: true }).click();
    assert.match(await message(), new RegExp(`^${kUser}\\nKommen gespeichert\\nIP:127\\.0\\.0\\.1\\nZeit: `));
    await screenshot('kommen-saved');
    const [[id, state]] = userRow();
    assert.equal(state, 'K');
    assert.deepEqual(sql(`SELECT ipInTime, outTime IS NULL FROM zeiten WHERE iduser = ${id}`),
      [['127.0.0.1', '1']]);
  });

  await step('clock out after logging in again', async () => {
    await login();
    await screenshot('gehen');
    // A real button: Space presses it as well as Enter.
    await page.getByRole('button', { name: 'Gehen', exact: true }).focus();
    await page.keyboard.press('Space');
    assert.match(await message(), new RegExp(`^${kUser}\\nGehen gespeichert\\nIP:127\\.0\\.0\\.1\\nZeit: `));
    await screenshot('gehen-saved');
    const [[id, state]] = userRow();
    assert.equal(state, 'G');
    assert.deepEqual(
      sql(`SELECT outTime IS NOT NULL, ipOutTime, mins >= 0 FROM zeiten WHERE iduser = ${id}`),
      [['1', '127.0.0.1', '1']]);
  });

  // A punch clock stands at the entrance: after "Abmelden" the next person
  // must not get the previous user's clock page back from the browser's
  // cache, whose button would still book with the fresh identifier; nor
  // book with an address of the visit from the browser's history, such as
  // the hours page's with "hours?" changed to "settings?".
  await step('back after "Abmelden" does not book', async () => {
    await login();
    assert.equal(await page.getByRole('heading', { level: 1 }).innerText(), `Hallo ${kUser}`);
    const [[id]] = userRow();
    const periods = () => sql(`SELECT COUNT(*) FROM zeiten WHERE iduser = ${id}`)[0][0];
    const before = periods();
    const hours = await page.getByRole('link', { name: 'Meine Stunden' }).getAttribute('href');
    await page.getByRole('link', { name: 'Abmelden' }).click();
    assert.match(page.url(), /\/zeit\/logout\?ID=/);
    assert.equal(await message(), 'Sie sind abgemeldet. Seiten dieser Anmeldung gelten nicht mehr.');
    await screenshot('logged-out');
    // Without the page in any cache, the browser can only offer to send the
    // login form again; it shows its own error page instead of the clock page.
    await page.goBack().catch(() => null);
    await page.goBack().catch(() => null);
    await screenshot('back-after-logout', false);
    const button = page.getByRole('button', { name: 'Kommen', exact: true });
    const shown = await button.count();
    if (shown > 0) await button.click();
    for (const address of [hours, hours.replace('hours?', 'settings?')]) {
      await page.goto(base + address);
      assert.equal(await page.getByRole('heading', { level: 1 }).innerText(), 'Anmeldung abgelaufen');
    }
    await screenshot('expired');
    assert.equal(userRow()[0][1], 'G');
    assert.equal(periods(), before);
    assert.equal(shown, 0, 'the clock page came back after "Abmelden"');
  });

  await step('hours list for this and the last month', async () => {
    await login();
    await page.getByRole('link', { name: 'Stundenliste anfordern' }).click();
    assert.match(page.url(), /\/zeit\/report\?ID=/);
    await screenshot('select');
    await page.getByRole('link', { name: 'Dieser und letzter Monat' }).click();
    const text = await message();
    assert.match(text, /Zeitraum dieses und letztes Monats\nwurde an folgende Mail Adresse versandt:\n/);
    assert.ok(text.endsWith(kMail), text);
    await screenshot('report-queued');
    const [[id]] = userRow();
    assert.deepEqual(sql(`SELECT Action FROM jobs WHERE idUser = ${id} AND Action LIKE 'zeitmail%'`),
      [['zeitmail2']]);
  });

  await step('"Meine Stunden" shows the period just made', async () => {
    await login();
    await page.getByRole('link', { name: 'Meine Stunden' }).click();
    assert.match(page.url(), /\/zeit\/hours\?ID=/);
    assert.equal(await page.getByRole('heading', { level: 1 }).innerText(), 'Meine Stunden');
    const [[id]] = userRow();
    const [[day, kommen, gehen]] = sql(`SELECT DATE_FORMAT(inTime, '%d.%m.%Y'),
      DATE_FORMAT(inTime, '%H:%i'), DATE_FORMAT(outTime, '%H:%i') FROM zeiten WHERE iduser = ${id}`);
    const row = page.getByRole('row').filter({ hasText: day }).first();
    const cells = await row.getByRole('cell').allInnerTexts();
    assert.deepEqual(cells.slice(0, 3), [day, kommen, gehen]);
    assert.match(cells[3], /^00:0[0-9]$/);
    assert.equal(await page.getByText('Gehen vergessen?').count(), 0);
    await screenshot('hours');
    // Back to the clock page, with a button that books.
    await page.getByRole('link', { name: 'Zur Stempeluhr' }).click();
    assert.match(page.url(), /\/zeit\/clock\?ID=/);
    assert.equal(await page.getByRole('button', { name: 'Kommen', exact: true }).count(), 1);
    await page.goBack();
  });

  await step('a forgotten clock-out last month is marked', async () => {
    const [[id]] = userRow();
    const month = "DATE_FORMAT(now() - INTERVAL 1 MONTH, '%Y-%m')";
    sql(`INSERT INTO zeiten (iduser, inTime, outTime, mins) VALUES
      (${id}, CONCAT(${month}, '-02 08:00:00'), CONCAT(${month}, '-02 16:30:00'), 510),
      (${id}, CONCAT(${month}, '-03 07:02:00'), CONCAT(${month}, '-03 11:45:20'), 283),
      (${id}, CONCAT(${month}, '-03 12:15:00'), CONCAT(${month}, '-04 08:10:00'), 1195)`);
    await page.getByRole('link', { name: /Voriger Monat/ }).click();
    assert.match(page.url(), /Monat=\d{4}-\d{2}$/);
    const mark = page.getByText('Gehen vergessen? Bitte melden Sie sich bei der Verwaltung.');
    assert.equal(await mark.count(), 1);
    assert.ok(await mark.isVisible());
    // 8:30 + 4:43:20 + 19:55 = 33:08:20, rounded once.
    assert.equal((await page.locator('.total').innerText()).trim(), 'Gesamt: 33:08 (33,13 Stunden)');
    await screenshot('hours-forgotten');
  });

  await step('a forgotten password is reset through the mailed link', async () => {
    await page.goto(base);
    await page.getByRole('link', { name: 'Passwort vergessen?' }).click();
    assert.equal(page.url(), `${base}forgot`);
    await screenshot('forgot');
    await page.getByLabel('Benutzername oder Mail-Adresse').fill(kMail);
    await page.getByRole('button', { name: 'Link anfordern' }).click();
    assert.equal(await message(), 'Wenn ein Konto dazu existiert, ist eine Mail mit einem Link unterwegs.');
    const link = await mailedLink('reset');
    assert.ok(link.startsWith(`${base}reset?ID=`), link);
    await page.goto(link);
    await screenshot('reset');
    await page.getByLabel('Neues Passwort', { exact: true }).fill('Vergessen-2026');
    await page.getByLabel('Neues Passwort wiederholen').fill('Vergessen-2026');
    await page.getByRole('button', { name: 'Passwort speichern' }).click();
    assert.match(await message(), /Passwort gespeichert\./);
    await login('Vergessen-2026');
    assert.equal(await page.getByRole('heading', { level: 1 }).innerText(), `Hallo ${kUser}`);
    // Used once, the link is spent.
    await page.goto(link);
    assert.match(await message(), /^Session abgelaufen /);
  });

  await step('the password is changed on the clock page', async () => {
    await login('Vergessen-2026');
    await page.getByRole('link', { name: 'Passwort ändern' }).click();
    assert.match(page.url(), /\/zeit\/password\?ID=/);
    await screenshot('password');
    await page.getByLabel('Bisheriges Passwort').fill('Vergessen-2026');
    await page.getByLabel('Neues Passwort', { exact: true }).fill(kPassword);
    await page.getByLabel('Neues Passwort wiederholen').fill(kPassword);
    await page.getByRole('button', { name: 'Passwort ändern' }).click();
    assert.match(await message(), /Passwort geändert\./);
    await login();
    assert.equal(await page.getByRole('heading', { level: 1 }).innerText(), `Hallo ${kUser}`);
  });

  // Clocked in yesterday morning and never clocked out: the login warns
  // instead of offering the "Gehen" that would book the night; the person
  // enters when he left, the office approves and later corrects it, and
  // "Meine Stunden" shows all of it.
  await step('a forgotten clock-out is entered afterwards and decided by the office', async () => {
    const [[id]] = userRow();
    const [[yesterday, german, weekday]] = sql(`SELECT CURDATE() - INTERVAL 1 DAY,
      DATE_FORMAT(CURDATE() - INTERVAL 1 DAY, '%d.%m.'), DAYOFWEEK(CURDATE() - INTERVAL 1 DAY)`);
    sql(`UPDATE user SET LastIn = 'K', LastTime = '${yesterday} 08:00:00' WHERE iduser = ${id};
      INSERT INTO zeiten (iduser, inTime, ipInTime, mins) VALUES (${id}, '${yesterday} 08:00:00', '127.0.0.1', 0)`);
    await login();
    const days = ['So', 'Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa'];
    assert.equal(await page.getByRole('alert').innerText(),
      `Sie sind seit ${days[Number(weekday) - 1]}, ${german} 08:00 eingestempelt.`);
    assert.equal(await page.getByRole('button', { name: 'Gehen', exact: true }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Jetzt gehen' }).count(), 1);
    await screenshot('forgotten');
    await page.getByLabel('Wann sind Sie gegangen?').fill(`${yesterday}T17:05`);
    await page.getByRole('button', { name: 'Gehen nachtragen' }).click();
    const [y, m, d] = yesterday.split('-');
    assert.match(await message(), new RegExp(`Gehen am ${d}\\.${m}\\.${y} um 17:05 nachgetragen\\.`));
    await screenshot('leave-entered');
    assert.equal(userRow()[0][1], 'G');
    const [[request, period]] = sql(`SELECT idrequest, idzeiten FROM period_requests WHERE iduser = ${id} AND state = 'pending'`);

    // The office, with its tool and the local run's two settings files.
    const admin = (...args) => execFileSync(path.join(kBuild, 'admin/stempeluhr-admin'), args, {
      encoding: 'utf8',
      env: { ...process.env, STEMPELUHR_CONFIG: path.join(kVar, 'stempeluhr.conf'),
        STEMPELUHR_ADMIN_CONFIG: path.join(kVar, 'stempeluhr-admin.conf') },
    });
    assert.match(admin('requests'), new RegExp(`${request} +${kUser} +zeiten ${period} +${yesterday} 08:00 +${yesterday} 17:05`));
    admin('approve', request);
    admin('edit-period', period, '--out', `${yesterday} 17:00`);
    assert.match(admin('corrections', kUser), /changed: Gehen \S+ 17:05 -> \S+ 17:00, min 545 -> 540/);

    await login();
    await page.getByRole('link', { name: 'Meine Stunden' }).click();
    const [[sameMonth]] = sql(`SELECT MONTH(CURDATE()) = MONTH(CURDATE() - INTERVAL 1 DAY)`);
    if (sameMonth !== '1') await page.getByRole('link', { name: /Voriger Monat/ }).click();
    const row = page.getByRole('row').filter({ hasText: `${d}.${m}.${y}` }).first();
    assert.deepEqual((await row.getByRole('cell').allInnerTexts()).slice(0, 4),
      [`${d}.${m}.${y}`, '08:00', '17:00', '09:00']);
    await page.getByText(`Gehen 17:05 nachgetragen am`).waitFor();
    assert.match(await page.getByText(/nachgetragen am/).innerText(), /von der Verwaltung bestätigt$/);
    assert.match(await page.getByText(/korrigiert am/).innerText(),
      /^korrigiert am \d\d\.\d\d\.\d{4} von der Verwaltung: Gehen 17:05 → 17:00$/);
    await screenshot('hours-corrected');
  });

  // The office gives the person a target of 40 hours a week from April 2026
  // and 30 from the 15th; the local run keeps the holidays of
  // deploy/holidays-nw.conf (Karfreitag 3 and Ostermontag 6 April).
  // "Meine Stunden" of April shows Soll and Ist, and prints as the month
  // sheet on one A4 page.
  await step('"Meine Stunden" shows Soll and Ist and prints one month sheet', async () => {
    const admin = (...args) => execFileSync(path.join(kBuild, 'admin/stempeluhr-admin'), args, {
      encoding: 'utf8',
      env: { ...process.env, STEMPELUHR_CONFIG: path.join(kVar, 'stempeluhr.conf'),
        STEMPELUHR_ADMIN_CONFIG: path.join(kVar, 'stempeluhr-admin.conf') },
    });
    const [[id]] = userRow();
    // Every working day of April 08:00-12:00 and 12:30-16:30, and one
    // Saturday morning, booked as the clock books them: opened, then closed
    // by "Gehen" (so the trail calls none of them added by the office).
    const april = "(SELECT DATE('2026-04-01') + INTERVAL seq DAY AS d FROM seq_0_to_29) days";
    const working = "WEEKDAY(d) < 5 AND d NOT IN ('2026-04-03', '2026-04-06')";
    sql(`INSERT INTO zeiten (iduser, inTime, ipInTime, mins)
      SELECT ${id}, d + INTERVAL 8 HOUR, '127.0.0.1', 0 FROM ${april} WHERE ${working}
      UNION ALL SELECT ${id}, d + INTERVAL 750 MINUTE, '127.0.0.1', 0 FROM ${april} WHERE ${working}
      UNION ALL SELECT ${id}, '2026-04-18 09:00:00', '127.0.0.1', 0;
      UPDATE zeiten SET outTime = inTime + INTERVAL IF(WEEKDAY(inTime) = 5, 150, 240) MINUTE,
        mins = IF(WEEKDAY(inTime) = 5, 150, 240), ipOutTime = '127.0.0.1'
        WHERE iduser = ${id} AND outTime IS NULL AND inTime >= '2026-04-01' AND inTime < '2026-05-01'`);
    assert.match(admin('set-target', kUser, '40', '--from', '2026-04-01'), /40 hours a week from 2026-04-01/);
    assert.match(admin('set-target', kUser, '30', '--from', '2026-04-15'), /30 hours a week from 2026-04-15/);

    await login();
    const hours = await page.getByRole('link', { name: 'Meine Stunden' }).getAttribute('href');
    await page.goto(`${base}${hours}&Monat=2026-04`);
    assert.equal(await page.getByRole('heading', { level: 2 }).first().innerText(), 'April 2026');
    // By hand: 20 working days (22 weekdays less the two holidays); 1-14
    // April 8 days at 8 hours, 15-30 April 12 days at 6 hours: 136:00. Ist
    // 20 days at 8 hours and 2:30 on the Saturday: 162:30.
    const figures = page.getByRole('table', { name: 'Soll und Ist im April 2026' });
    const rows = await figures.getByRole('row').allInnerTexts();
    assert.deepEqual(rows.map((row) => row.replace(/\s+/g, ' ').trim()),
      ['Soll 136:00', 'Ist 162:30', 'Differenz +26:30', 'Saldo seit 01.04.2026 +26:30']);
    await screenshot('hours-target');
    await page.screenshot({ path: path.join(kSource, 'docs/hours-page.png'), fullPage: true });

    const pdf = path.join(kShots, 'hours-sheet.pdf');
    await page.pdf({ path: pdf, preferCSSPageSize: true, printBackground: true });
    const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
    assert.match(info, /^Pages: +1$/m, info);
    assert.match(info, /^Page size: .* \(A4\)$/m, info);
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    for (const part of ['Arbeitszeitnachweis April 2026', `Name: ${kUser}`, 'Feiertag: Karfreitag',
      'Soll', '136:00', 'Saldo seit 01.04.2026', 'Datum, Unterschrift Mitarbeiter/in',
      'Datum, Unterschrift Arbeitgeber']) {
      assert.ok(text.includes(part), `missing in the printed sheet: ${part}\n${text}`);
    }
    for (const gone of ['Zur Stempeluhr', 'Abmelden', 'Voriger Monat']) {
      assert.ok(!text.includes(gone), `printed: ${gone}`);
    }
    execFileSync('pdftoppm', ['-png', '-r', '80', '-singlefile', pdf, path.join(kSource, 'docs/hours-sheet')]);

    // The office's PDF of the same sheet.
    const office = path.join(kShots, 'office-sheet.pdf');
    assert.match(admin('sheet', kUser, '--month', '2026-04', '--out', office), /^Wrote /);
    assert.match(execFileSync('pdfinfo', [office], { encoding: 'utf8' }), /^Pages: +1$/m);
  });

  // The clock at the door: the office registers a tablet and gives the
  // person a badge and a PIN; a badge reader types the number and Enter
  // into the focused field, a finger types the PIN on the keypad.
  await step('the terminal at the door books by badge and by PIN', async () => {
    const admin = (...args) => execFileSync(path.join(kBuild, 'admin/stempeluhr-admin'), args, {
      encoding: 'utf8',
      env: { ...process.env, STEMPELUHR_CONFIG: path.join(kVar, 'stempeluhr.conf'),
        STEMPELUHR_ADMIN_CONFIG: path.join(kVar, 'stempeluhr-admin.conf') },
    });
    const address = admin('terminal', 'add', 'Eingang').match(/(\S+terminal\?T=[0-9a-f]{64})$/m)[1];
    assert.ok(address.startsWith(`${base}terminal?T=`), address);
    admin('badge', kUser, '0004711');
    const pin = admin('pin', kUser).match(/: ([0-9]{6}) /)[1];
    const [[id]] = userRow();
    assert.equal(userRow()[0][1], 'G');

    // Landscape tablet, a badge reader as keyboard.
    await page.setViewportSize({ width: 1024, height: 768 });
    await page.goto(address);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'code');
    await checkAccessibility('terminal');
    await page.screenshot({ path: path.join(kShots, 'terminal-1024x768.png') });
    await page.keyboard.type('0004711');
    await page.keyboard.press('Enter');
    const answer = page.locator('.answer');
    assert.match(await answer.innerText(), new RegExp(`^${kUser}\n+Kommen gespeichert\n+\\d\\d:\\d\\d Uhr\n+Heute: `));
    await checkAccessibility('terminal-answer');
    await page.screenshot({ path: path.join(kShots, 'terminal-answer-1024x768.png') });
    assert.deepEqual(sql(`SELECT ipInTime FROM zeiten WHERE iduser = ${id} AND outTime IS NULL`),
      [['Terminal Eingang (127.0.0.1)']]);
    // After the answer's 5 seconds nothing of the person is on the screen.
    await answer.waitFor({ state: 'detached', timeout: 10000 });
    assert.equal(await page.getByText(kUser).count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'code');
    await page.setViewportSize({ width: 1280, height: 800 });

    // Portrait tablet with touch: the PIN on the keypad, a minute later.
    sql(`UPDATE user SET LastTime = LastTime - INTERVAL 2 MINUTE WHERE iduser = ${id};
      UPDATE zeiten SET inTime = inTime - INTERVAL 2 MINUTE WHERE iduser = ${id} AND outTime IS NULL`);
    const tablet = await browser.newContext({ viewport: { width: 768, height: 1024 }, hasTouch: true, locale: 'de-DE' });
    const touch = await tablet.newPage();
    touch.on('console', (entry) => {
      if (/Content.Security.Policy/i.test(entry.text())) violations.push(`${touch.url()}: ${entry.text()}`);
    });
    try {
      await touch.goto(address);
      await touch.screenshot({ path: path.join(kShots, 'terminal-768x1024.png') });
      for (const digit of pin) await touch.locator(`.keypad [data-key="${digit}"]`).tap();
      assert.equal(await touch.locator('#code').inputValue(), pin);
      await touch.getByRole('button', { name: 'OK' }).tap();
      assert.match(await touch.locator('.answer').innerText(), new RegExp(`^${kUser}\n+Gehen gespeichert\n`));
      await touch.evaluate(axeSource);
      const result = await touch.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
      for (const violation of result.violations) accessibility.push(`terminal-touch: ${violation.id}`);
      await touch.screenshot({ path: path.join(kShots, 'terminal-answer-768x1024.png') });
      // An unknown badge books nothing.
      await touch.goto(address);
      await touch.keyboard.type('9999');
      await touch.keyboard.press('Enter');
      assert.match(await touch.locator('.answer').innerText(), /Karte unbekannt/);
      assert.equal(userRow()[0][1], 'G');
      assert.deepEqual(sql(`SELECT ipOutTime, mins >= 2 FROM zeiten WHERE iduser = ${id} AND ipInTime LIKE 'Terminal%'`),
        [['Terminal Eingang (127.0.0.1)', '1']]);

      // Clocked in yesterday evening and never out: the terminal asks when
      // he left (on the keypad), then books "Kommen".
      const [[yesterday]] = sql('SELECT CURDATE() - INTERVAL 1 DAY');
      sql(`UPDATE user SET LastIn = 'K', LastTime = '${yesterday} 18:00:00' WHERE iduser = ${id};
        INSERT INTO zeiten (iduser, inTime, ipInTime, mins) VALUES (${id}, '${yesterday} 18:00:00', '127.0.0.1', 0)`);
      await touch.goto(address);
      await touch.keyboard.type('0004711');
      await touch.keyboard.press('Enter');
      assert.match(await touch.getByRole('alert').innerText(), /^Sie sind seit \S+, \d\d\.\d\d\. 18:00 eingestempelt\.$/);
      await touch.evaluate(axeSource);
      const step = await touch.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
      for (const violation of step.violations) accessibility.push(`terminal-leave: ${violation.id}`);
      await touch.screenshot({ path: path.join(kShots, 'terminal-leave-768x1024.png') });
      for (const key of '22:30') await touch.locator(`.keypad [data-key="${key}"]`).tap();
      assert.equal(await touch.locator('#code').inputValue(), '22:30');
      await touch.getByRole('button', { name: 'Gehen nachtragen, dann Kommen' }).tap();
      assert.match(await touch.locator('.answer').innerText(), new RegExp(`^${kUser}\n+Gehen nachgetragen\n+Kommen gespeichert\n`));
      assert.deepEqual(sql(`SELECT r.state, z.outTime FROM period_requests r JOIN zeiten z ON z.idzeiten = r.idzeiten WHERE r.iduser = ${id} AND z.inTime = '${yesterday} 18:00:00'`),
        [['pending', `${yesterday} 22:30:00`]]);
      assert.equal(userRow()[0][1], 'K');
    } finally {
      await tablet.close();
    }
  });

  await step('an unknown address gets the program\'s own not-found page', async () => {
    const response = await page.goto(`${base}nothing`);
    assert.equal(response.status(), 404);
    assert.match(await page.locator('h1').innerText(), /404 - Page not found/);
    // Its inline style is allowed by its hash, so it still applies.
    assert.equal(await page.locator('h1').evaluate((h1) => getComputedStyle(h1).fontSize), '48px');
  });

  // Another site puts the login's answer, the clock page with its button,
  // into a frame of its own (under a disguise, it could have the button
  // clicked). The browser must not show it there.
  await step('the clock page is refused inside a frame of another site', async () => {
    const framer = http.createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(`<!DOCTYPE html><html lang="de"><body>
<form method="post" action="${base}welcome" target="clock">
<input name="usertxt" value="${kUser}"><input type="password" name="passtxt" value="${kPassword}">
<button type="submit">Los</button></form>
<iframe name="clock" title="clock" src="about:blank" width="800" height="500"></iframe>
</body></html>`);
    });
    await new Promise((resolve) => framer.listen(0, '127.0.0.1', resolve));
    const other = await context.newPage();
    try {
      const otherOrigin = `http://127.0.0.1:${framer.address().port}`;
      assert.notEqual(otherOrigin, origin);
      await other.goto(`${otherOrigin}/`);
      const [answer] = await Promise.all([
        other.waitForResponse((response) => response.url() === `${base}welcome`),
        other.getByRole('button', { name: 'Los' }).click(),
      ]);
      // The program answered with the clock page, and the headers forbid the frame.
      assert.equal(answer.status(), 200);
      assert.match(answer.headers()['content-security-policy'], /frame-ancestors 'none'/);
      assert.equal(answer.headers()['x-frame-options'], 'DENY');
      const frame = other.frame({ name: 'clock' });
      await frame.waitForLoadState();
      await other.screenshot({ path: path.join(kShots, 'framed.png') });
      assert.notEqual(frame.url(), `${base}welcome`);
      assert.equal(await frame.locator('body').getByText(`Hallo ${kUser}`).count(), 0);
      assert.equal(await frame.getByRole('button', { name: /Kommen|Gehen/ }).count(), 0);
    } finally {
      await other.close();
      framer.close();
    }
  });

  await step('no page breaches its Content-Security-Policy', () => {
    assert.deepEqual(violations, []);
  });

  await step('no page has an accessibility finding of axe-core', () => {
    assert.deepEqual(accessibility, []);
  });

  await step('no page loads anything from elsewhere', () => {
    assert.deepEqual(outside, []);
  });
});
