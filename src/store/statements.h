// Every statement the web program runs, in one place. Values from a request,
// an identifier, a row or the client address are always "?" parameters;
// "now()" is the database server's clock, which all stored times use.
#pragma once

namespace stempeluhr {

inline constexpr char kSelectUserByName[] = "SELECT * FROM `user` WHERE `Name` = ?";
inline constexpr char kSelectUserById[] = "SELECT * FROM `user` WHERE `iduser` = ?";
// A clock event or an activation reads the state it is about to change with
// the row locked, so two overlapping requests cannot both pass the check.
inline constexpr char kSelectUserByIdForUpdate[] =
    "SELECT * FROM `user` WHERE `iduser` = ? FOR UPDATE";

inline constexpr char kInsertPeriod[] =
    "INSERT INTO `zeiten` (`iduser`, `inTime`, `ipInTime`, `mins`) VALUES (?, now(), ?, 0)";
// Each event that spends an account's identifiers (a clock event, the
// activation, a logout, a password change, an hours-list request) increases
// its SessionCounter, which every identifier of a visit signs.
inline constexpr char kSetClockedIn[] =
    "UPDATE `user` SET `LastIn` = 'K', `LastTime` = now(), "
    "`SessionCounter` = `SessionCounter` + 1 WHERE `iduser` = ?";
inline constexpr char kClosePeriods[] =
    "UPDATE `zeiten` SET `outTime` = now(), `ipOutTime` = ?, `mins` = ? "
    "WHERE `iduser` = ? AND `outTime` IS NULL";
inline constexpr char kSetClockedOut[] =
    "UPDATE `user` SET `LastIn` = 'G', `LastTime` = now(), "
    "`SessionCounter` = `SessionCounter` + 1 WHERE `iduser` = ?";
// "Gehen nachtragen": the open periods, each closed at the time the person
// gives and recorded as a request for the office's decision; the account is
// clocked out at that time.
inline constexpr char kSelectOpenPeriodsForUpdate[] =
    "SELECT `idzeiten`, `inTime` FROM `zeiten` WHERE `iduser` = ? AND `outTime` IS NULL "
    "FOR UPDATE";
inline constexpr char kClosePeriodAt[] =
    "UPDATE `zeiten` SET `outTime` = ?, `ipOutTime` = ?, `mins` = ? "
    "WHERE `idzeiten` = ? AND `outTime` IS NULL";
inline constexpr char kInsertLateLeave[] =
    "INSERT INTO `period_requests` (`idzeiten`, `iduser`, `periodIn`, `requestedOut`, "
    "`requestedAt`, `requestIP`) VALUES (?, ?, ?, ?, now(), ?)";
inline constexpr char kSetClockedOutAt[] =
    "UPDATE `user` SET `LastIn` = 'G', `LastTime` = ?, `SessionCounter` = `SessionCounter` + 1 "
    "WHERE `iduser` = ?";
inline constexpr char kSpendIdentifiers[] =
    "UPDATE `user` SET `SessionCounter` = `SessionCounter` + 1 WHERE `iduser` = ?";
inline constexpr char kLogOut[] =
    "UPDATE `user` SET `LoggedOutAt` = now(), `SessionCounter` = `SessionCounter` + 1 "
    "WHERE `iduser` = ?";

// The periods of an hours list, by the time they began: one month (or two)
// between bounds, or all of them. Both are read from the key `user_periods`
// (`iduser`, `inTime`, `outTime`, `mins`) alone: a long-serving user's other
// months are not read at all, and the rows themselves, scattered over the
// table among everyone else's, are never visited.
inline constexpr char kSelectPeriodsBetween[] =
    "SELECT `idzeiten`, `inTime`, `outTime`, `mins` FROM `zeiten` "
    "WHERE `iduser` = ? AND `inTime` >= ? AND `inTime` < ? ORDER BY `inTime`";
inline constexpr char kSelectAllPeriods[] =
    "SELECT `idzeiten`, `inTime`, `outTime`, `mins` FROM `zeiten` "
    "WHERE `iduser` = ? AND `inTime` IS NOT NULL ORDER BY `inTime`";
// A person's weekly targets with their history (table `targets`, key
// user_from); a handful of rows.
inline constexpr char kSelectTargets[] =
    "SELECT `validFrom`, `weeklyMinutes` FROM `targets` WHERE `iduser` = ? ORDER BY `validFrom`";
// What happened to the periods of a range after the clock recorded them:
// the trail the database writes, and forgotten "Gehen" entered afterwards.
inline constexpr char kSelectPeriodChanges[] =
    "SELECT `rowId`, `action`, `changedAt`, `oldIn`, `oldOut`, `newIn`, `newOut` "
    "FROM `change_history` WHERE `iduser` = ? AND `tableName` = 'zeiten' "
    "AND `periodIn` >= ? AND `periodIn` < ? ORDER BY `idhistory`";
inline constexpr char kSelectLateLeaves[] =
    "SELECT `idzeiten`, `state`, `requestedAt`, `requestedOut`, `reason` "
    "FROM `period_requests` WHERE `iduser` = ? AND `periodIn` >= ? AND `periodIn` < ? "
    "ORDER BY `idrequest`";
// Stored times are the database server's wall clock, so "now" for a running
// period and for the current month is the server's too.
inline constexpr char kSelectNow[] = "SELECT now() AS `now`";

inline constexpr char kInsertJob[] =
    "INSERT INTO `jobs` (`inquirer`, `inqIP`, `inqTime`, `idUser`, `Action`, `Intervall`) "
    "VALUES (?, ?, now(), ?, ?, 0)";

inline constexpr char kActivateUser[] =
    "UPDATE `user` SET `LastIn` = 'G', `RegisterIP` = ?, `RegisterTime` = now(), "
    "`SessionCounter` = `SessionCounter` + 1 WHERE `iduser` = ?";
inline constexpr char kSetMailAddress[] = "UPDATE `user` SET `MailAdress` = ? WHERE `iduser` = ?";
// An activated account's new address waits here until the link mailed to it
// is opened.
inline constexpr char kSetWaitingMailAddress[] =
    "UPDATE `user` SET `NewMailAdress` = ? WHERE `iduser` = ?";
inline constexpr char kConfirmMailAddress[] =
    "UPDATE `user` SET `MailAdress` = `NewMailAdress`, `NewMailAdress` = NULL "
    "WHERE `iduser` = ?";
// A password set by its owner (change or reset) ends every visit, and a
// change of the mail address still waiting for its confirmation (the notice
// to the old address says: not you? change your password).
inline constexpr char kSetPassword[] =
    "UPDATE `user` SET `pwd` = ?, `SessionCounter` = `SessionCounter` + 1, "
    "`PasswordChanges` = `PasswordChanges` + 1, `NewMailAdress` = NULL WHERE `iduser` = ?";
// "Passwort vergessen" with a mail address: the activated accounts it
// belongs to that are not deactivated (few; the limit keeps one request from
// queueing many mails).
inline constexpr char kSelectActivatedUsersByMail[] =
    "SELECT `iduser` FROM `user` WHERE `MailAdress` = ? AND `LastIn` <> 'Z' "
    "AND `DeactivatedAt` IS NULL ORDER BY `iduser` LIMIT 10";
// The login stores a checked password again in the configured form (cipher
// row or weaker hash under password_storage = argon2id), only while the row
// still holds the form it checked (compared byte for byte), so that a
// password set meanwhile by the operator is kept.
inline constexpr char kRestorePassword[] =
    "UPDATE `user` SET `pwd` = ? WHERE `iduser` = ? AND BINARY `pwd` = ?";
inline constexpr char kInsertUser[] =
    "INSERT INTO `user` (`Name`, `pwd`, `LastIn`, `LastTime`, `TotalTime`, `MailAdress`, "
    "`CreateIP`, `CreateTime`) VALUES (?, ?, 'Z', now(), 0, ?, ?, now())";

// An account's hours-list mails of the last hour (at most 5 are queued).
inline constexpr char kCountRecentHoursLists[] =
    "SELECT COUNT(*) AS `lists` FROM `jobs` WHERE `idUser` = ? AND `Action` LIKE 'zeitmail%' "
    "AND `inqTime` > now() - INTERVAL 1 HOUR";

// Counted sign-in attempts: one row per (kind, subject) with the attempts
// made each within 15 minutes of the one before, and the last one's time.
// The count and the seconds since the last, while it counts; one more
// attempt; and forgetting an account's.
inline constexpr char kCountAttempts[] =
    "SELECT `attempts`, TIMESTAMPDIFF(SECOND, `lastAttempt`, now()) AS `since` "
    "FROM `throttle_attempts` WHERE `kind` = ? AND `subject` = ? "
    "AND `lastAttempt` > now() - INTERVAL 15 MINUTE";
// (The assignments run left to right: `attempts` still sees the previous
// `lastAttempt`.)
inline constexpr char kRecordAttempt[] =
    "INSERT INTO `throttle_attempts` (`kind`, `subject`, `attempts`, `lastAttempt`) "
    "VALUES (?, ?, 1, now()) ON DUPLICATE KEY UPDATE "
    "`attempts` = IF(`lastAttempt` > now() - INTERVAL 15 MINUTE, `attempts` + 1, 1), "
    "`lastAttempt` = now()";
inline constexpr char kClearAttempts[] =
    "DELETE FROM `throttle_attempts` WHERE `kind` = ? AND `subject` = ?";
// The login's look-up: the user row with the counts of failed logins for it
// and for the client address (the "?" before the name), read by key in the
// same round trip. (NULL counts: none.) The user number is compared as text
// in the column's collation, so the primary key serves it.
inline constexpr char kSelectUserForLogin[] =
    "SELECT u.*, c.`attempts` AS `accountAttempts`, "
    "TIMESTAMPDIFF(SECOND, c.`lastAttempt`, now()) AS `accountSince`, "
    "a.`attempts` AS `addressAttempts`, "
    "TIMESTAMPDIFF(SECOND, a.`lastAttempt`, now()) AS `addressSince` "
    "FROM `user` u "
    "LEFT JOIN `throttle_attempts` a ON a.`kind` = 'login-address' AND a.`subject` = ? "
    "AND a.`lastAttempt` > now() - INTERVAL 15 MINUTE "
    "LEFT JOIN `throttle_attempts` c ON c.`kind` = 'login-account' "
    "AND c.`subject` = CAST(u.`iduser` AS CHAR) COLLATE utf8mb4_unicode_ci "
    "AND c.`lastAttempt` > now() - INTERVAL 15 MINUTE "
    "WHERE u.`Name` = ?";

// The clock at the door: a terminal by the digest of its secret, the owner
// of a badge or PIN digest (the typed value as badge and as PIN), and the
// unknown scans counted per terminal, each within 5 minutes of the one
// before.
inline constexpr char kSelectTerminal[] =
    "SELECT `idterminal`, `name` FROM `terminals` WHERE `secretDigest` = ?";
inline constexpr char kSelectCredentialOwner[] =
    "SELECT b.`iduser`, u.`DeactivatedAt` FROM `badges` b "
    "JOIN `user` u ON u.`iduser` = b.`iduser` WHERE b.`credential` IN (?, ?) LIMIT 1";
inline constexpr char kCountTerminalFailures[] =
    "SELECT `attempts`, TIMESTAMPDIFF(SECOND, `lastAttempt`, now()) AS `since` "
    "FROM `throttle_attempts` WHERE `kind` = 'terminal' AND `subject` = ? "
    "AND `lastAttempt` > now() - INTERVAL 5 MINUTE";
inline constexpr char kRecordTerminalFailure[] =
    "INSERT INTO `throttle_attempts` (`kind`, `subject`, `attempts`, `lastAttempt`) "
    "VALUES ('terminal', ?, 1, now()) ON DUPLICATE KEY UPDATE "
    "`attempts` = IF(`lastAttempt` > now() - INTERVAL 5 MINUTE, `attempts` + 1, 1), "
    "`lastAttempt` = now()";

// The kinds of job rows the mail process understands.
inline constexpr char kJobRegMail[] = "regmail";
inline constexpr char kJobZeitMail[] = "zeitmail";
inline constexpr char kJobPasswordReset[] = "pwreset";
inline constexpr char kJobMailChange[] = "mailchange";
inline constexpr char kJobMailNotice[] = "mailnotice";

}  // namespace stempeluhr
