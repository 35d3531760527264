-- Version 7: corrections of recorded times, with a trail nobody can bypass.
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
