-- Version 4: the index by which an hours list reads one user's periods of a
-- month instead of all of them. A standalone server builds it while clock
-- events go on (a Galera cluster pauses writes meanwhile); on a large
-- `zeiten` table that takes a moment.
ALTER TABLE `zeiten` ADD KEY IF NOT EXISTS `user_in` (`iduser`, `inTime`);
