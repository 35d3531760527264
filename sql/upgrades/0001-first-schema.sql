-- Version 1: the three tables as first released, and the table that records
-- the schema's version. A database made before versions were recorded has
-- the tables already (of version 1 or later): only `schema_version` is new
-- for it, and the steps after this one add what it lacks.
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
  UNIQUE KEY `Name` (`Name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `zeiten` (
  `idzeiten` INT NOT NULL AUTO_INCREMENT,
  `iduser` INT NOT NULL,
  `inTime` DATETIME NULL,
  `ipInTime` VARCHAR(255) NULL,
  `mins` BIGINT NOT NULL DEFAULT 0,
  `outTime` DATETIME NULL,
  `ipOutTime` VARCHAR(255) NULL,
  PRIMARY KEY (`idzeiten`),
  KEY `user_open` (`iduser`, `outTime`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `jobs` (
  `idjobs` INT NOT NULL AUTO_INCREMENT,
  `inquirer` VARCHAR(100) NULL,
  `inqIP` VARCHAR(255) NULL,
  `inqTime` DATETIME NULL,
  `idUser` INT NOT NULL,
  `Action` VARCHAR(40) NOT NULL,
  `Intervall` INT NOT NULL DEFAULT 0,
  PRIMARY KEY (`idjobs`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `schema_version` (
  `version` INT NOT NULL,
  `appliedAt` DATETIME NOT NULL,
  PRIMARY KEY (`version`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
