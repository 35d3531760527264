-- Version 9: indexes that keep the reads of the hours lists, the operator's
-- listings and the mail queue from growing with the years of stored rows.
--  * `zeiten` key `user_periods` (`iduser`, `inTime`, `outTime`, `mins`)
--    replaces `user_in` (`iduser`, `inTime`): a month's list, or all of a
--    user's periods, is read from the index alone. Through `user_in` every
--    period cost a read of its row, and a user's rows lie scattered over the
--    whole table (they are written day by day between everyone else's).
--  * `zeiten` key `month_periods` (`inTime`, `iduser`, `outTime`, `mins`):
--    the payroll export reads one month of everyone's periods, a slice of
--    this index, instead of a slice of every user's.
--  * `zeiten` key `open_periods` (`outTime`, `inTime`): the open periods
--    (outTime NULL) in the order `stempeluhr-admin open` lists them.
--  * `jobs` key `due` (`sentTime`, `failedTime`, `idjobs`) replaces
--    `pending` (`sentTime`, `failedTime`, `nextTry`): both leading columns
--    are NULL only for pending jobs, and the claim takes the lowest id among
--    them, so it never walks the sent ones.
-- One statement per table, so that a table is built over once; a run that
-- stopped half-way adds what is missing and drops what is left.
ALTER TABLE `zeiten`
  ADD KEY IF NOT EXISTS `user_periods` (`iduser`, `inTime`, `outTime`, `mins`),
  ADD KEY IF NOT EXISTS `month_periods` (`inTime`, `iduser`, `outTime`, `mins`),
  ADD KEY IF NOT EXISTS `open_periods` (`outTime`, `inTime`),
  DROP KEY IF EXISTS `user_in`;

ALTER TABLE `jobs`
  ADD KEY IF NOT EXISTS `due` (`sentTime`, `failedTime`, `idjobs`),
  DROP KEY IF EXISTS `pending`;
