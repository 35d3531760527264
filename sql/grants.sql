-- The rights of stempeluhr's two database logins, table by table: what their
-- statements need and nothing more. The web program deletes only counted
-- sign-in attempts (a login clears its account's count, the mail process
-- removes expired rows); the operator's tool also deletes periods, accounts
-- and requests it corrects or erases, which the triggers of the trail
-- (`change_history`) record. Nobody may write the trail, and no right to
-- change the schema
-- (`stempeluhr-admin upgrade-db` runs as root or a login given with
-- --db-user). Load it as root into the application
-- database, after the schema and after every upgrade that adds a table:
--
--   mariadb stempeluhr < sql/grants.sql
--
-- Both logins must exist (CREATE USER, docs/deploy.md). Granting again is
-- harmless. The test and local scripts load this file for each host they
-- allow, so what passes there is what a server grants.

-- The web program (stempeluhr.cgi) and the mail process: accounts, periods,
-- mail jobs (the program inserts them, the mail process reads and marks
-- them), the version both check at start, a "Gehen" entered afterwards, the
-- trail, which "Meine Stunden" shows, and the targets it counts Soll from.
GRANT SELECT, INSERT, UPDATE ON `user` TO 'stempeluhr'@'localhost';
GRANT SELECT, INSERT, UPDATE ON `zeiten` TO 'stempeluhr'@'localhost';
GRANT SELECT, INSERT, UPDATE ON `jobs` TO 'stempeluhr'@'localhost';
GRANT SELECT ON `schema_version` TO 'stempeluhr'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE ON `throttle_attempts` TO 'stempeluhr'@'localhost';
GRANT SELECT, INSERT ON `period_requests` TO 'stempeluhr'@'localhost';
GRANT SELECT ON `change_history` TO 'stempeluhr'@'localhost';
GRANT SELECT ON `terminals` TO 'stempeluhr'@'localhost';
GRANT SELECT ON `badges` TO 'stempeluhr'@'localhost';
GRANT SELECT ON `targets` TO 'stempeluhr'@'localhost';

-- The operator's tool (stempeluhr-admin): adds, corrects and erases accounts
-- and periods, decides on entered "Gehen", reads the mail jobs, queues the
-- mail of a new account, makes a failed or sent job pending again (`resend`:
-- only the columns the mail process keeps), adds to the record of its
-- changes (and blanks an erased person's values there), reads the trail,
-- and sets weekly targets (a target of the same day is replaced).
GRANT SELECT, INSERT, UPDATE, DELETE ON `user` TO 'stempeluhr_admin'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE ON `zeiten` TO 'stempeluhr_admin'@'localhost';
GRANT SELECT, INSERT, UPDATE (`inqIP`, `sentTime`, `failedTime`, `attempts`, `nextTry`, `lastError`) ON `jobs` TO 'stempeluhr_admin'@'localhost';
GRANT SELECT, INSERT, UPDATE (`oldValue`, `newValue`) ON `corrections` TO 'stempeluhr_admin'@'localhost';
GRANT SELECT, DELETE ON `throttle_attempts` TO 'stempeluhr_admin'@'localhost';
GRANT SELECT, UPDATE, DELETE ON `period_requests` TO 'stempeluhr_admin'@'localhost';
GRANT SELECT ON `change_history` TO 'stempeluhr_admin'@'localhost';
GRANT SELECT, INSERT, DELETE ON `terminals` TO 'stempeluhr_admin'@'localhost';
GRANT SELECT, INSERT, DELETE ON `badges` TO 'stempeluhr_admin'@'localhost';
GRANT SELECT, INSERT, UPDATE ON `targets` TO 'stempeluhr_admin'@'localhost';
