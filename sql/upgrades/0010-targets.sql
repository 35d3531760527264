-- Version 10: a person's weekly target hours ("Soll"), with their history.
-- Each row holds from `validFrom` on until the person's next row, so a
-- change (stempeluhr-admin set-target) leaves earlier months as they were.
-- A person without rows has no target. `weeklyMinutes` is the week's
-- target in whole minutes (38,5 hours: 2310); each working day, Monday to
-- Friday but the firm's holidays, has a fifth of it.
CREATE TABLE IF NOT EXISTS `targets` (
  `idtarget` INT NOT NULL AUTO_INCREMENT,
  `iduser` INT NOT NULL,
  `validFrom` DATE NOT NULL,
  `weeklyMinutes` INT NOT NULL,
  `createdAt` DATETIME NOT NULL,
  PRIMARY KEY (`idtarget`),
  UNIQUE KEY `user_from` (`iduser`, `validFrom`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
