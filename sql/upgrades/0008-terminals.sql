-- Version 8: the clock at the door.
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
