-- The tables of stempeluhr, shared with the mail process and the operator's tool.
-- Loading this file again is harmless: every table is created only when it
-- is missing. Text compares without regard to letter case (the collation), as
-- the login's and the registration's name look-ups expect.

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
  -- An hours list reads one user's periods of a month.
  KEY `user_in` (`iduser`, `inTime`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- One row per mail the mail process is to send: Action 'regmail' (activation
-- link) or 'zeitmail' followed by the period text (hours list).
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
  KEY `pending` (`sentTime`, `failedTime`, `nextTry`)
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
