/*
 * Erases a deactivated account's personal data in one transaction, after the operator types its
 * name again. With keep_times, the user row is renamed to ErasedName and stripped of password,
 * mail and client addresses, and its periods and requests lose their addresses. Otherwise its
 * periods, requests and user row are deleted. In both cases its mail jobs lose their client
 * address and its throttle attempts go. Its earlier `corrections` rows are blanked before the
 * erasure itself is recorded.
 */
#include "account_erasure.h"

#include "corrections.h"
#include "operator_text.h"
#include "store/connection.h"
#include "store/transaction.h"

namespace stempeluhr::admin {
namespace {

constexpr char kSelectUserForUpdate[] =
    "SELECT `iduser`, `Name`, `LastIn`, `DeactivatedAt` FROM `user` WHERE `Name` = ? FOR UPDATE";
constexpr char kCountPeriods[] = "SELECT COUNT(*) AS `periods` FROM `zeiten` WHERE `iduser` = ?";
// An empty stored password matches no typed one.
constexpr char kAnonymise[] =
    "UPDATE `user` SET `Name` = ?, `pwd` = '', `MailAdress` = '', `NewMailAdress` = NULL, "
    "`CreateIP` = NULL, `RegisterIP` = NULL, `SessionCounter` = `SessionCounter` + 1 "
    "WHERE `iduser` = ?";
constexpr char kForgetPeriodAddresses[] =
    "UPDATE `zeiten` SET `ipInTime` = NULL, `ipOutTime` = NULL WHERE `iduser` = ?";
constexpr char kDeletePeriods[] = "DELETE FROM `zeiten` WHERE `iduser` = ?";
constexpr char kDeleteUser[] = "DELETE FROM `user` WHERE `iduser` = ?";
constexpr char kForgetRequestAddresses[] =
    "UPDATE `period_requests` SET `requestIP` = NULL WHERE `iduser` = ?";
constexpr char kDeleteRequests[] = "DELETE FROM `period_requests` WHERE `iduser` = ?";
constexpr char kForgetJobAddresses[] = "UPDATE `jobs` SET `inqIP` = NULL WHERE `idUser` = ?";
constexpr char kForgetAttempts[] =
    "DELETE FROM `throttle_attempts` WHERE `kind` IN ('login-account', 'reset-account') "
    "AND `subject` = ?";
// The record of the account's earlier changes held its name or address
// (add, set-password, ...); the values go, the rows stay.
constexpr char kBlankRecordedValues[] =
    "UPDATE `corrections` SET `oldValue` = '(erased)', `newValue` = '(erased)' "
    "WHERE `tableName` = 'user' AND `rowId` = ?";

}  // namespace

// The id keeps each erased name distinct under the unique key of `Name`: user 17 becomes "Gelöscht
// 17".
std::string ErasedName(std::int64_t user) { return "Gelöscht " + std::to_string(user); }

void EraseAccount(AdminContext& context, const std::string& name, bool keep_times,
                  const SecretReader& confirm) {
  Connection& connection = context.connection;
  Transaction transaction(connection);
  const auto users = connection.Select(kSelectUserForUpdate, {name});
  if (users.empty()) throw Refusal("there is no account named \"" + EscapedText(name) + "\"");
  const Row& user = users.front();
  const std::string shown = EscapedText(user.TextOrEmpty("Name"));
  const std::int64_t id = std::stoll(user.TextOrEmpty("iduser"));
  // Only a deactivated account is erased: its identifiers were already spent then.
  if (!user.Time("DeactivatedAt")) {
    throw Refusal(shown + " is not deactivated: deactivate the account first");
  }
  // Counted before the confirmation, shown to the operator and reused in the record text, such as
  // "account erased with its 42 periods".
  const std::string periods = connection.Select(kCountPeriods, {id}).at(0).TextOrEmpty("periods");
  context.out << "Account " << shown << " (user " << id << "), " << periods << " periods: "
              << (keep_times ? "the times are kept as \"" + ErasedName(id) + "\""
                             : "the periods are deleted with the account")
              << ".\n";
  // The row stays locked while the operator types.
  const auto typed = confirm();
  // Compared with the stored name, not the argument: the case-blind lookup finds "Anna" for
  // "anna", but the confirmation must read "Anna".
  if (!typed || *typed != user.TextOrEmpty("Name")) {
    throw Refusal("the name typed again differs; nothing was erased");
  }

  // `throttle_attempts` keys an account's attempts by its id as text.
  const std::string sid = std::to_string(id);
  if (keep_times) {
    connection.Execute(kAnonymise, {ErasedName(id), id});
    connection.Execute(kForgetPeriodAddresses, {id});
    connection.Execute(kForgetRequestAddresses, {id});
  } else {
    connection.Execute(kDeletePeriods, {id});
    connection.Execute(kDeleteRequests, {id});
    connection.Execute(kDeleteUser, {id});
  }
  connection.Execute(kForgetJobAddresses, {id});
  connection.Execute(kForgetAttempts, {sid});
  // This runs before RecordCorrection, so the erasure's own record keeps its text.
  connection.Execute(kBlankRecordedValues, {id});
  RecordCorrection(connection, context.os_user,
                   {"erase", "user", id, "(erased)",
                    keep_times ? "name, mail address, password and client addresses erased; "
                                 "times kept as " + ErasedName(id)
                               : "account erased with its " + periods + " periods"});
  transaction.Commit();
  context.out << "Erased.\n";
}

}  // namespace stempeluhr::admin
