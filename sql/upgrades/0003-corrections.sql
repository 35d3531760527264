-- Version 3: the record of the operator's changes (stempeluhr-admin). The
-- operator's login needs SELECT and INSERT on it (sql/grants.sql).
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
