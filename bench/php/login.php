<?php
// The login route as a PHP shop would write it for PHP-FPM: the yardstick of
// scripts/benchmark.sh, not part of the service. Same work as stempeluhr's
// login: one persistent mysqli connection per FPM worker, the same selection
// with a bound parameter, the stored password deciphered (Blowfish-ECB with
// each 32-bit half byte-reversed, through OpenSSL's bf-ecb, which needs the
// legacy provider), the signed session identifier, and the same page from the
// same template. Settings come from the FPM pool's environment.

function cfg(string $name): string { return (string)getenv($name); }

function decrypt_password(string $hex, string $key): string {
  if ($hex === '') return '';
  $data = hex2bin($hex);
  $data .= str_repeat("\0", (8 - strlen($data) % 8) % 8);
  $swapped = '';
  foreach (str_split($data, 4) as $half) $swapped .= strrev($half);
  $plain = openssl_decrypt($swapped, 'bf-ecb', $key, OPENSSL_RAW_DATA | OPENSSL_ZERO_PADDING);
  $out = '';
  foreach (str_split($plain, 4) as $half) $out .= strrev($half);
  $length = unpack('l', substr($out, 0, 4))[1];
  return $length <= 0 ? '' : substr($out, 4, $length);
}

function date_text(?string $value): string {
  if ($value === null) return '';
  $t = date_create($value);
  $text = sprintf('%d-%d-%02d', $t->format('j'), $t->format('n'), $t->format('y'));
  if ($t->format('His') !== '000000') $text .= ' ' . $t->format('H:i:s');
  return $text;
}

// The 14 digits, the issue time (Unix seconds) and the row's LastTime as
// digits, signed together.
function session_id_for(string $state, int $user, ?string $last_time, string $key): string {
  $code = ['Z' => '38', 'K' => '10', 'G' => '12'][$state] ?? '42';
  $time = time();
  $now = localtime($time, true);
  $minute = $now['tm_mday'] * 1440 + $now['tm_hour'] * 60 + $now['tm_min'];
  $digits = $last_time === null ? str_repeat('0', 14) : preg_replace('/[^0-9]/', '', $last_time);
  $id = $code . sprintf('%06d%06d%010d', $user, $minute, $time) . $digits;
  return $id . substr(hash_hmac('sha256', $id, $key), 0, 16);
}

function render(string $file, array $values): string {
  $text = str_replace("\r\n", "\n", file_get_contents(cfg('STEMPELUHR_TEMPLATES') . '/' . $file));
  $text = preg_replace_callback('/%s/', function () use (&$values) { return array_shift($values); }, $text);
  return rtrim($text, "\n") . "\n";
}

function esc(string $text): string { return htmlspecialchars($text, ENT_QUOTES | ENT_HTML401, 'UTF-8'); }

header('Content-Type: text/html; charset=utf-8');
header('Cache-Control: no-store');
$name = $_POST['usertxt'] ?? '';
$password = $_POST['passtxt'] ?? '';
$db = new mysqli('p:localhost', cfg('DB_USER'), cfg('DB_PASSWORD'), cfg('DB_NAME'), 0,
                 cfg('DB_SOCKET'));
$db->set_charset('utf8mb4');
$statement = $db->prepare('SELECT * FROM `user` WHERE `Name` = ?');
$trimmed = trim($name, "\x00..\x20");
$statement->bind_param('s', $trimmed);
$statement->execute();
$row = $statement->get_result()->fetch_assoc();
$statement->close();
if ($row === null) {
  echo render('redo.html', ['Unbekannter Benutzer!']);
} elseif (decrypt_password($row['pwd'] ?? '', cfg('PASSWORD_KEY')) !== trim($password, "\x00..\x20")) {
  echo render('redo.html', ['Falsches PWD']);
} elseif ($row['LastIn'] === 'Z') {
  echo render('redo.html', ['Account nicht aktiviert. Bitte<BR>nutzen Sie den Link der Mail']);
} else {
  $id = session_id_for((string)$row['LastIn'], (int)$row['iduser'], $row['LastTime'], cfg('SESSION_KEY'));
  echo render($row['LastIn'] === 'K' ? 'Gehen.html' : 'Kommen.html',
              [esc($name), esc(date_text($row['LastTime'])), esc((string)$row['LastIn']), $id, $id]);
}
