-- The tables of stempeluhr, shared with the mail process and the operator's tool:
-- the complete schema of version 10, for a new database. A database made
-- earlier is brought here by `stempeluhr-admin upgrade-db` (the steps in
-- sql/upgrades/), not by this file: loading it again creates only the tables
-- that are missing and adds no column to those that exist. Text compares
-- without regard to letter case (the collation), as the login's and the
-- registration's name look-ups expect.

-- The schema's version: one row per upgrade step applied, the highest is the
-- database's version. The programs read it at start and refuse a database
-- older than they need.
CREATE TABLE IF NOT EXISTS `schema_version` (
  `version` INT NOT NULL,
  `appliedAt` DATETIME NOT NULL,
  PRIMARY KEY (`version`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Only a new database gets this file's version. Loaded into one whose tables
-- exist already (made by an older schema, perhaps lacking columns) it records
-- none, so that upgrade-db runs every step on it.
INSERT IGNORE INTO `schema_version` (`version`, `appliedAt`)
  SELECT 10, now() FROM DUAL
  WHERE NOT EXISTS (SELECT 1 FROM information_schema.TABLES
                    WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'user');

-- One row per account; LastIn is the state letter: 'Z' created and not yet
-- activated, 'G' activated and clocked out, 'K' clocked in.
CREATE TABLE IF NOT EXISTS `user` (
  `iduser` INT NOT NULL AUTO_INCREMENT,
  `Name` VARCHAR(100) NOT NULL,
  `pwd` VARCHAR(255) NOT NULL DEFAULT '',
  `LastIn` VARCHAR(1) NOT NULL DEFAULT '',
  `LastTime` DATETIME NULL,
  `TotalTime` INT NOT NULL DEFAULT 0,
  `MailAdress` VARCHAR(255) NOT NULL DEFAULT '',
  `CreateIP` VARCHAR(255) NULL,
  `CreateTime` DATETIME NULL,
  `RegisterIP` VARCHAR(255) NULL,
  `RegisterTime` DATETIME NULL,
  -- Signed into every identifier a page or mail hands out; each clock event,
  -- activation, logout, password change and hours-list request increases
  -- it, so that identifiers issued before are spent.
  `SessionCounter` BIGINT NOT NULL DEFAULT 0,
  -- The last "Abmelden".
  `LoggedOutAt` DATETIME NULL,
  -- Passwords set by their owner or the operator; a reset link is bound to
  -- this count and the stored form, so it is spent by any change.
  `PasswordChanges` BIGINT NOT NULL DEFAULT 0,
  -- A changed address of an activated account, until its link is opened.
  `NewMailAdress` VARCHAR(255) NULL,
  -- Set by the operator's `deactivate`: the account keeps its periods but
  -- cannot log in or book. NULL while it is active.
  `DeactivatedAt` DATETIME NULL,
  PRIMARY KEY (`iduser`),
  -- Two registrations of one new name at the same moment: the second fails.
  UNIQUE KEY `Name` (`Name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- One row per working period; open while outTime is null.
CREATE TABLE IF NOT EXISTS `zeiten` (
  `idzeiten` INT NOT NULL AUTO_INCREMENT,
  `iduser` INT NOT NULL,
  `inTime` DATETIME NULL,
  `ipInTime` VARCHAR(255) NULL,
  `mins` BIGINT NOT NULL DEFAULT 0,
  `outTime` DATETIME NULL,
  `ipOutTime` VARCHAR(255) NULL,
  PRIMARY KEY (`idzeiten`),
  -- The clock-out closes the open rows of one user.
  KEY `user_open` (`iduser`, `outTime`),
  -- An hours list reads one user's periods of a month, or all of them, from
  -- the index alone (a user's rows lie scattered over the table).
  KEY `user_periods` (`iduser`, `inTime`, `outTime`, `mins`),
  -- The payroll export reads one month of everyone's periods.
  KEY `month_periods` (`inTime`, `iduser`, `outTime`, `mins`),
  -- `stempeluhr-admin open`: the open periods, oldest first.
  KEY `open_periods` (`outTime`, `inTime`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- One row per mail the mail process is to send: Action 'regmail' (activation
-- link), 'zeitmail' followed by the period text (hours list), 'pwreset'
-- (password reset link), 'mailchange' (confirmation link to NewMailAdress)
-- or 'mailnotice' (notice of a requested change to the current address).
CREATE TABLE IF NOT EXISTS `jobs` (
  `idjobs` INT NOT NULL AUTO_INCREMENT,
  `inquirer` VARCHAR(100) NULL,
  `inqIP` VARCHAR(255) NULL,
  `inqTime` DATETIME NULL,
  `idUser` INT NOT NULL,
  `Action` VARCHAR(40) NOT NULL,
  `Intervall` INT NOT NULL DEFAULT 0,
  -- Kept by the mail process; the web program's inserts leave them at their
  -- defaults. A job is pending while sentTime and failedTime are both null,
  -- and due when nextTry is null or past. A mailer that claims a job sets
  -- nextTry a lease ahead, so no other mailer takes it while it is sending.
  `sentTime` DATETIME NULL,
  `failedTime` DATETIME NULL,
  `attempts` INT NOT NULL DEFAULT 0,
  `nextTry` DATETIME NULL,
  `lastError` VARCHAR(255) NULL,
  PRIMARY KEY (`idjobs`),
  -- Both leading columns are NULL only while a job is pending: the mail
  -- process claims the lowest pending id without walking the sent jobs.
  KEY `due` (`sentTime`, `failedTime`, `idjobs`),
  -- The hourly limit of hours-list mails counts an account's recent jobs.
  KEY `user_time` (`idUser`, `inqTime`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- One row per change the operator's tool (stempeluhr-admin) made to `user`
-- or `zeiten`: which command, which row, the value before and after, when
-- and by which operating-system user. Stored passwords are never copied
-- here: a password change records only that it happened.
CREATE TABLE IF NOT EXISTS `corrections` (
  `idcorrections` INT NOT NULL AUTO_INCREMENT,
  `changedAt` DATETIME NOT NULL,
  `osUser` VARCHAR(100) NOT NULL,
  `command` VARCHAR(40) NOT NULL,
  `tableName` VARCHAR(40) NOT NULL,
  `rowId` INT NOT NULL,
  `oldValue` VARCHAR(255) NULL,
  `newValue` VARCHAR(255) NULL,
  PRIMARY KEY (`idcorrections`),
  KEY `row_changed` (`tableName`, `rowId`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Failed logins (kind 'login-account' with the user number as subject,
-- 'login-address' with the client address) and password-reset requests
-- ('reset-account', 'reset-address'): one row per account or address with
-- the attempts made each within 15 minutes of the one before, and the last
-- one's time, so that every process and cluster node counts the same and
-- the login reads both of its rows with the user row by key. The mail
-- process deletes rows older than 15 minutes.
CREATE TABLE IF NOT EXISTS `throttle_attempts` (
  `kind` VARCHAR(20) NOT NULL,
  `subject` VARCHAR(255) NOT NULL,
  `attempts` INT NOT NULL,
  `lastAttempt` DATETIME NOT NULL,
  PRIMARY KEY (`kind`, `subject`),
  KEY `last_attempt` (`lastAttempt`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Corrections of recorded times, with a trail nobody can bypass.
--  * `change_history`: written only by the triggers below, with the rights
--    of the login that created them, so neither program's login needs (or
--    has) a right to write or alter it. One row per change of a period that
--    the clock never makes (a period inserted already closed, a closed
--    period changed, its start or owner changed, a period deleted) and per
--    change of an account's deactivation. It holds times, minutes, row
--    numbers and the database login (USER(): the session's login, where
--    CURRENT_USER() would name the triggers' creator), never a name, a
--    password or a mail address. `note` is what the session put into
--    @stempeluhr_note: the operator's tool writes its command and the
--    operating-system user there; plain SQL leaves it NULL. For an
--    account, `oldOut` and `newOut` hold its DeactivatedAt before and after.
--  * `period_requests`: a forgotten "Gehen" entered afterwards by the person
--    (the period is closed at the stated time at once) and the office's
--    decision on it.
CREATE TABLE IF NOT EXISTS `change_history` (
  `idhistory` BIGINT NOT NULL AUTO_INCREMENT,
  `changedAt` DATETIME NOT NULL,
  `dbUser` VARCHAR(300) NOT NULL,
  `tableName` VARCHAR(20) NOT NULL,
  `rowId` INT NOT NULL,
  `iduser` INT NOT NULL,
  `action` VARCHAR(20) NOT NULL,
  `oldIn` DATETIME NULL,
  `oldOut` DATETIME NULL,
  `oldMins` BIGINT NULL,
  `newIn` DATETIME NULL,
  `newOut` DATETIME NULL,
  `newMins` BIGINT NULL,
  `periodIn` DATETIME NULL,
  `note` VARCHAR(255) NULL,
  PRIMARY KEY (`idhistory`),
  KEY `user_period` (`iduser`, `periodIn`),
  KEY `user_changed` (`iduser`, `changedAt`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `period_requests` (
  `idrequest` INT NOT NULL AUTO_INCREMENT,
  `idzeiten` INT NOT NULL,
  `iduser` INT NOT NULL,
  `periodIn` DATETIME NOT NULL,
  `requestedOut` DATETIME NOT NULL,
  `requestedAt` DATETIME NOT NULL,
  `requestIP` VARCHAR(255) NULL,
  `state` VARCHAR(10) NOT NULL DEFAULT 'pending',
  `decidedAt` DATETIME NULL,
  `decidedBy` VARCHAR(100) NULL,
  `reason` VARCHAR(255) NULL,
  PRIMARY KEY (`idrequest`),
  KEY `user_period` (`iduser`, `periodIn`),
  KEY `state` (`state`, `requestedAt`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

DELIMITER $$

CREATE OR REPLACE TRIGGER `zeiten_history_insert` AFTER INSERT ON `zeiten` FOR EACH ROW
BEGIN
  -- The clock inserts open periods only.
  IF NEW.`outTime` IS NOT NULL THEN
    INSERT INTO `change_history` (`changedAt`, `dbUser`, `tableName`, `rowId`, `iduser`,
      `action`, `newIn`, `newOut`, `newMins`, `periodIn`, `note`)
    VALUES (now(), USER(), 'zeiten', NEW.`idzeiten`, NEW.`iduser`, 'insert', NEW.`inTime`,
      NEW.`outTime`, NEW.`mins`, NEW.`inTime`, LEFT(@stempeluhr_note, 255));
  END IF;
END$$

CREATE OR REPLACE TRIGGER `zeiten_history_update` AFTER UPDATE ON `zeiten` FOR EACH ROW
BEGIN
  -- The clock's "Gehen" closes an open period and changes nothing else; a
  -- change of the addresses alone (the erasure) is no change of the times.
  IF NOT (OLD.`inTime` <=> NEW.`inTime` AND OLD.`outTime` <=> NEW.`outTime`
          AND OLD.`mins` <=> NEW.`mins` AND OLD.`iduser` <=> NEW.`iduser`)
     AND (OLD.`outTime` IS NOT NULL OR NOT (OLD.`inTime` <=> NEW.`inTime`)
          OR NOT (OLD.`iduser` <=> NEW.`iduser`) OR @stempeluhr_note IS NOT NULL) THEN
    INSERT INTO `change_history` (`changedAt`, `dbUser`, `tableName`, `rowId`, `iduser`,
      `action`, `oldIn`, `oldOut`, `oldMins`, `newIn`, `newOut`, `newMins`, `periodIn`, `note`)
    VALUES (now(), USER(), 'zeiten', NEW.`idzeiten`, NEW.`iduser`, 'update', OLD.`inTime`,
      OLD.`outTime`, OLD.`mins`, NEW.`inTime`, NEW.`outTime`, NEW.`mins`, NEW.`inTime`,
      LEFT(@stempeluhr_note, 255));
  END IF;
END$$

CREATE OR REPLACE TRIGGER `zeiten_history_delete` AFTER DELETE ON `zeiten` FOR EACH ROW
BEGIN
  INSERT INTO `change_history` (`changedAt`, `dbUser`, `tableName`, `rowId`, `iduser`,
    `action`, `oldIn`, `oldOut`, `oldMins`, `periodIn`, `note`)
  VALUES (now(), USER(), 'zeiten', OLD.`idzeiten`, OLD.`iduser`, 'delete', OLD.`inTime`,
    OLD.`outTime`, OLD.`mins`, OLD.`inTime`, LEFT(@stempeluhr_note, 255));
END$$

CREATE OR REPLACE TRIGGER `user_history_deactivation` AFTER UPDATE ON `user` FOR EACH ROW
BEGIN
  IF NOT (OLD.`DeactivatedAt` <=> NEW.`DeactivatedAt`) THEN
    INSERT INTO `change_history` (`changedAt`, `dbUser`, `tableName`, `rowId`, `iduser`,
      `action`, `oldOut`, `newOut`, `note`)
    VALUES (now(), USER(), 'user', NEW.`iduser`, NEW.`iduser`,
      IF(NEW.`DeactivatedAt` IS NULL, 'reactivate', 'deactivate'), OLD.`DeactivatedAt`,
      NEW.`DeactivatedAt`, LEFT(@stempeluhr_note, 255));
  END IF;
END$$

DELIMITER ;

-- The clock at the door.
--  * `terminals`: a shared device the office registered; its address holds
--    a random secret of which only the SHA-256 digest is kept, so the table
--    alone opens no terminal.
--  * `badges`: a person's badge number and PIN, each kept only as an HMAC
--    under the setting terminal_key ('badge:'/'pin:' and the value), so
--    that a scan is one look-up by key and the table alone tells no number.
--    One badge and one PIN per person; a value belongs to one person.
CREATE TABLE IF NOT EXISTS `terminals` (
  `idterminal` INT NOT NULL AUTO_INCREMENT,
  `name` VARCHAR(100) NOT NULL,
  `secretDigest` CHAR(64) NOT NULL,
  `createdAt` DATETIME NOT NULL,
  PRIMARY KEY (`idterminal`),
  UNIQUE KEY `name` (`name`),
  UNIQUE KEY `secret_digest` (`secretDigest`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `badges` (
  `credential` CHAR(64) NOT NULL,
  `kind` VARCHAR(5) NOT NULL,
  `iduser` INT NOT NULL,
  `createdAt` DATETIME NOT NULL,
  PRIMARY KEY (`credential`),
  UNIQUE KEY `user_kind` (`iduser`, `kind`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- A person's weekly target hours ("Soll"), with their history. Each row
-- holds from `validFrom` on until the person's next row, so a change
-- (stempeluhr-admin set-target) leaves earlier months as they were. A
-- person without rows has no target. `weeklyMinutes` is the week's target
-- in whole minutes (38,5 hours: 2310); each working day, Monday to Friday
-- but the firm's holidays, has a fifth of it.
CREATE TABLE IF NOT EXISTS `targets` (
  `idtarget` INT NOT NULL AUTO_INCREMENT,
  `iduser` INT NOT NULL,
  `validFrom` DATE NOT NULL,
  `weeklyMinutes` INT NOT NULL,
  `createdAt` DATETIME NOT NULL,
  PRIMARY KEY (`idtarget`),
  UNIQUE KEY `user_from` (`iduser`, `validFrom`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
