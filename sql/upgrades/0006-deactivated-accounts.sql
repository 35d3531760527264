-- Version 6: accounts the operator has deactivated.
--  * `user`.`DeactivatedAt`: when `stempeluhr-admin deactivate` closed the
--    account; NULL while it is active. A deactivated account keeps its
--    periods but cannot log in, book or use any identifier it still holds.
ALTER TABLE `user` ADD COLUMN IF NOT EXISTS `DeactivatedAt` DATETIME NULL;
