-- Version 5: what a trustworthy sign-in keeps.
--  * `user`.`SessionCounter`: signed into every identifier a page or mail
--    hands out; each clock event, activation, logout, password change and
--    hours-list request increases it, so identifiers issued before are spent.
--  * `user`.`LoggedOutAt`: the moment of the last "Abmelden".
--  * `user`.`PasswordChanges`: counts the passwords set by their owner or
--    the operator; a reset link is bound to it and the stored form.
--  * `user`.`NewMailAdress`: a changed address of an activated account
--    waiting for its confirmation link to be opened.
--  * `throttle_attempts`: the failed logins (per account and per client
--    address) and password-reset requests, one row per account or address
--    with its count and the last one's time, so that every process and
--    every cluster node sees the same count; the mail process deletes rows
--    older than their window.
--  * `jobs` key `user_time`: the hourly limit of hours-list mails counts an
--    account's recent jobs.
ALTER TABLE `user`
  ADD COLUMN IF NOT EXISTS `SessionCounter` BIGINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS `LoggedOutAt` DATETIME NULL,
  ADD COLUMN IF NOT EXISTS `PasswordChanges` BIGINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS `NewMailAdress` VARCHAR(255) NULL;

CREATE TABLE IF NOT EXISTS `throttle_attempts` (
  `kind` VARCHAR(20) NOT NULL,
  `subject` VARCHAR(255) NOT NULL,
  `attempts` INT NOT NULL,
  `lastAttempt` DATETIME NOT NULL,
  PRIMARY KEY (`kind`, `subject`),
  KEY `last_attempt` (`lastAttempt`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

ALTER TABLE `jobs` ADD KEY IF NOT EXISTS `user_time` (`idUser`, `inqTime`);
