-- Version 2: the columns of `jobs` that the mail process keeps (sent,
-- failed, attempts, next try, last error) and the index by which it finds
-- the pending jobs. Appended after `Intervall`, as sql/schema.sql has them.
ALTER TABLE `jobs`
  ADD COLUMN IF NOT EXISTS `sentTime` DATETIME NULL,
  ADD COLUMN IF NOT EXISTS `failedTime` DATETIME NULL,
  ADD COLUMN IF NOT EXISTS `attempts` INT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS `nextTry` DATETIME NULL,
  ADD COLUMN IF NOT EXISTS `lastError` VARCHAR(255) NULL,
  ADD KEY IF NOT EXISTS `pending` (`sentTime`, `failedTime`, `nextTry`);
