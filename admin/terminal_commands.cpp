/*
 * Administers the shared clock terminals and the badges and PINs people use at them. Each changing
 * command opens a transaction, writes to terminals or badges, records the change with
 * RecordCorrection and commits before it prints. Badge and PIN commands first lock the person's
 * user row through LockedUser, so that two changes to one person follow each other. Secrets are
 * stored only as digests: a terminal's secret through SecretDigest, and badge numbers and PINs
 * through CredentialDigest under the terminal_key setting. A duplicate-entry error from the
 * database becomes a Refusal, or for a PIN another draw.
 */
#include "terminal_commands.h"

#include <vector>

#include "corrections.h"
#include "operator_text.h"
#include "security/random_text.h"
#include "security/utf8.h"
#include "shell/ascii.h"
#include "shell/settings.h"
#include "store/connection.h"
#include "store/database_error.h"
#include "store/transaction.h"

namespace stempeluhr::admin {
namespace {

constexpr char kInsertTerminal[] =
    "INSERT INTO `terminals` (`name`, `secretDigest`, `createdAt`) VALUES (?, ?, now())";
constexpr char kSelectTerminalByName[] =
    "SELECT `idterminal`, `name` FROM `terminals` WHERE `name` = ?";
constexpr char kSelectTerminals[] =
    "SELECT `idterminal`, `name`, `createdAt` FROM `terminals` ORDER BY `name`";
constexpr char kDeleteTerminal[] = "DELETE FROM `terminals` WHERE `idterminal` = ?";
constexpr char kSelectUserForUpdate[] =
    "SELECT `iduser`, `Name` FROM `user` WHERE `Name` = ? FOR UPDATE";
// Deletes a person's credential of one kind, "badge" or "pin", so that a new one replaces the old
// one instead of joining it.
constexpr char kDeleteCredential[] = "DELETE FROM `badges` WHERE `iduser` = ? AND `kind` = ?";
constexpr char kInsertCredential[] =
    "INSERT INTO `badges` (`credential`, `kind`, `iduser`, `createdAt`) VALUES (?, ?, ?, now())";
// Six digits allow 1,000,000 different PINs.
constexpr std::size_t kPinDigits = 6;

// Refuses when terminal_key is empty or unset. SetBadge with a number and SetPin call this before
// their transaction, so a missing key stops them before any database work.
std::string TerminalKey(const AdminContext& context) {
  std::string key = context.settings.GetOr("terminal_key", "");
  if (key.empty()) {
    throw Refusal("set terminal_key in " + context.settings.path() +
                  " first (a long random text, as session_key)");
  }
  return key;
}

// SELECT ... FOR UPDATE holds its lock only within a transaction, so every caller opens its
// Transaction first; the lock then lasts until commit. An unknown name is refused.
Row LockedUser(AdminContext& context, const std::string& name) {
  auto rows = context.connection.Select(kSelectUserForUpdate, {name});
  if (rows.empty()) throw Refusal("there is no account named \"" + EscapedText(name) + "\"");
  return std::move(rows.front());
}

// Ids arrive as text; std::stoll throws on an empty or non-numeric value.
std::int64_t Id(const Row& row, std::string_view column) {
  return std::stoll(row.TextOrEmpty(column));
}

}  // namespace

void AddTerminal(AdminContext& context, const std::string& name) {
  // size() counts the bytes of the UTF-8 text, so the limit of 100 applies to bytes.
  if (name.empty() || name.size() > 100 || !IsValidUtf8(name) || ContainsAsciiControl(name)) {
    throw Refusal("a terminal's name is 1 to 100 characters of text without control characters");
  }
  // The secret exists in clear only here and in the printed address; the row keeps only
  // SecretDigest of it.
  const std::string secret = RandomHex(32);
  Transaction transaction(context.connection);
  try {
    context.connection.Execute(kInsertTerminal, {name, SecretDigest(secret)});
  } catch (const DatabaseError& error) {
    // Only a duplicate entry becomes a Refusal; any other database error propagates unchanged.
    if (error.number() != kErrorDuplicateEntry) throw;
    throw Refusal("there is a terminal named \"" + EscapedText(name) + "\" already");
  }
  // Reads the new row's id back by name, within the same transaction as the insert.
  const auto id = Id(context.connection.Select(kSelectTerminalByName, {name}).at(0), "idterminal");
  RecordCorrection(context.connection, context.os_user,
                   {"terminal add", "terminals", id, std::nullopt, name});
  transaction.Commit();
  // public_url is printed directly in front of "terminal?T=", so it must bring its own trailing
  // slash; without it a placeholder is printed instead.
  const std::string base = context.settings.GetOr("public_url", "");
  context.out << "Terminal " << EscapedText(name) << " added. Open this address on its device; "
              << "it is shown only now:\n"
              << (base.empty() ? "(the address of the login page)" : base) << "terminal?T=" << secret
              << "\n";
}

void ListTerminals(AdminContext& context) {
  std::vector<std::vector<std::string>> table = {{"NAME", "ADDED", "ROW"}};
  for (const Row& row : context.connection.Select(kSelectTerminals, {})) {
    table.push_back({EscapedText(row.TextOrEmpty("name")), IsoMinuteOr(row.Time("createdAt"), "-"),
                     "terminals " + row.TextOrEmpty("idterminal")});
  }
  // Only the header row means the query returned no terminals.
  if (table.size() == 1) {
    context.out << "No terminals.\n";
    return;
  }
  context.out << TextTable(table);
}

void RemoveTerminal(AdminContext& context, const std::string& name) {
  Transaction transaction(context.connection);
  const auto rows = context.connection.Select(kSelectTerminalByName, {name});
  if (rows.empty()) throw Refusal("there is no terminal named \"" + EscapedText(name) + "\"");
  const auto id = Id(rows.front(), "idterminal");
  context.connection.Execute(kDeleteTerminal, {id});
  RecordCorrection(context.connection, context.os_user,
                   {"terminal remove", "terminals", id, rows.front().TextOrEmpty("name"), std::nullopt});
  transaction.Commit();
  context.out << "Terminal " << EscapedText(name) << " removed; its address opens nothing now.\n";
}

void SetBadge(AdminContext& context, const std::string& name, const std::string& number) {
  std::string digest;
  // An empty number needs neither the key nor a digest; the command then only removes the badge.
  if (!number.empty()) {
    const auto value = NormalizedCredential(CredentialKind::kBadge, number);
    // Refused before any transaction opens, when NormalizedCredential accepts no value.
    if (!value) throw Refusal("a badge number is 4 to 32 digits or letters A to F");
    digest = CredentialDigest(TerminalKey(context), CredentialKind::kBadge, *value);
  }
  Transaction transaction(context.connection);
  const Row user = LockedUser(context, name);
  const auto id = Id(user, "iduser");
  // removed is the number of deleted rows; it picks the trail's old value and the printed message.
  const auto removed = context.connection.Execute(kDeleteCredential, {id, std::string("badge")});
  if (!number.empty()) {
    try {
      context.connection.Execute(kInsertCredential, {digest, std::string("badge"), id});
    } catch (const DatabaseError& error) {
      // This person's badge was deleted just above, so a duplicate means the same digest is stored
      // for someone else.
      if (error.number() != kErrorDuplicateEntry) throw;
      throw Refusal("this badge belongs to another account; remove it there first");
    }
  }
  // The trail records only "a badge" or "no badge", never the number or its digest.
  RecordCorrection(context.connection, context.os_user,
                   {"badge", "badges", id, removed > 0 ? "a badge" : "no badge",
                    number.empty() ? "no badge" : "a new badge"});
  transaction.Commit();
  context.out << EscapedText(user.TextOrEmpty("Name"))
              << (number.empty() ? (removed > 0 ? " has no badge now.\n" : " had no badge.\n")
                                 : " has the badge now; an earlier one opens nothing.\n");
}

void SetPin(AdminContext& context, const std::string& name) {
  const std::string key = TerminalKey(context);
  Transaction transaction(context.connection);
  const Row user = LockedUser(context, name);
  const auto id = Id(user, "iduser");
  // Deleting the old PIN first keeps the draws below from colliding with this person's own earlier
  // PIN.
  context.connection.Execute(kDeleteCredential, {id, std::string("pin")});
  // A PIN is drawn until it is free: nobody learns that a PIN is taken, as
  // nobody chooses one.
  for (int tries = 0; tries < 50; ++tries) {
    // Each try draws a fresh PIN; a duplicate entry means that digest is already stored, and the
    // loop allows 50 draws at most.
    const std::string pin = RandomDigits(kPinDigits);
    try {
      context.connection.Execute(
          kInsertCredential, {CredentialDigest(key, CredentialKind::kPin, pin), std::string("pin"), id});
    } catch (const DatabaseError& error) {
      // Any other database error ends the command.
      if (error.number() != kErrorDuplicateEntry) throw;
      continue;
    }
    RecordCorrection(context.connection, context.os_user,
                     {"pin", "badges", id, std::nullopt, "a new PIN"});
    transaction.Commit();
    context.out << "PIN for " << EscapedText(user.TextOrEmpty("Name")) << ": " << pin
                << " (shown only now; an earlier PIN opens nothing)\n";
    return;
  }
  // Reached after 50 duplicates; Commit was never called in this function.
  throw Refusal("no free PIN found; remove PINs nobody uses");
}

void RemovePin(AdminContext& context, const std::string& name) {
  Transaction transaction(context.connection);
  const Row user = LockedUser(context, name);
  const auto id = Id(user, "iduser");
  // With no PIN present a correction is still recorded, going from "no PIN" to "no PIN".
  const auto removed = context.connection.Execute(kDeleteCredential, {id, std::string("pin")});
  RecordCorrection(context.connection, context.os_user,
                   {"pin", "badges", id, removed > 0 ? "a PIN" : "no PIN", "no PIN"});
  transaction.Commit();
  context.out << EscapedText(user.TextOrEmpty("Name"))
              << (removed > 0 ? " has no PIN now.\n" : " had no PIN.\n");
}

}  // namespace stempeluhr::admin
