/*
 * Shows the `change_history` trail as a text table and sets the session note stored with the
 * tool's own changes. ListTrail turns an optional account name into its id and an optional month
 * into a pair of bounds, then runs one query in which a 0 id or an empty bound switches that
 * filter off. ChangeOf renders each row's before and after values as one line of text.
 * NoteForTrail sets a session variable, so it has to run on the same connection before the changes
 * it describes.
 */
#include "change_trail.h"

#include <vector>

#include "hours/calendar_month.h"
#include "operator_text.h"
#include "store/connection.h"

namespace stempeluhr::admin {
namespace {

// A session user variable lasts only for this connection, and it applies to every later statement
// on it until it is set again.
constexpr char kSetNote[] = "SET @stempeluhr_note = ?";
constexpr char kSelectUserId[] = "SELECT `iduser` FROM `user` WHERE `Name` = ?";
// "?" pairs: an account (0: all), a month's bounds ('': all).
constexpr char kSelectTrail[] =
    "SELECT h.`changedAt`, h.`dbUser`, h.`tableName`, h.`rowId`, h.`iduser`, h.`action`, "
    "h.`oldIn`, h.`oldOut`, h.`oldMins`, h.`newIn`, h.`newOut`, h.`newMins`, h.`note`, "
    "u.`Name` FROM `change_history` h LEFT JOIN `user` u ON u.`iduser` = h.`iduser` "
    "WHERE (? = 0 OR h.`iduser` = ?) AND (? = '' OR "
    "(IFNULL(h.`periodIn`, h.`changedAt`) >= ? AND IFNULL(h.`periodIn`, h.`changedAt`) < ?)) "
    "ORDER BY h.`idhistory`";

// "Kommen 2026-12-01 08:00 -> 09:00" style pieces of what changed.
std::string ChangeOf(const Row& row) {
  const std::string action = row.TextOrEmpty("action");
  const auto minute = [&row](const char* column) {
    return IsoMinuteOr(row.Time(column), "-");
  };
  // Rows of table `user` are (de)activations, so only their old and new `Out` times are shown.
  if (row.TextOrEmpty("tableName") == "user") {
    return action + ": deactivated " + minute("oldOut") + " -> " + minute("newOut");
  }
  const auto mins = [&row](const char* column) { return row.Text(column).value_or("-"); };
  if (action == "insert") {
    return "added: Kommen " + minute("newIn") + ", Gehen " + minute("newOut") + ", " +
           mins("newMins") + " min";
  }
  if (action == "delete") {
    return "deleted: Kommen " + minute("oldIn") + ", Gehen " + minute("oldOut") + ", " +
           mins("oldMins") + " min";
  }
  std::string text = "changed:";
  const auto piece = [&](const char* what, const char* old_column, const char* new_column,
                         const std::string& old_value, const std::string& new_value) {
    // An update lists only the columns whose stored values differ, and a NULL turning into a value
    // counts as a difference. If nothing differs, the text stays "changed:".
    if (row.Text(old_column) == row.Text(new_column)) return;
    // The first piece follows the colon with a space and each later piece follows with a comma,
    // for example "changed: Kommen A -> B, min 480 -> 540".
    text += std::string(text.back() == ':' ? " " : ", ") + what + " " + old_value + " -> " +
            new_value;
  };
  piece("Kommen", "oldIn", "newIn", minute("oldIn"), minute("newIn"));
  piece("Gehen", "oldOut", "newOut", minute("oldOut"), minute("newOut"));
  piece("min", "oldMins", "newMins", mins("oldMins"), mins("newMins"));
  return text;
}

}  // namespace

void NoteForTrail(AdminContext& context, const std::string& command) {
  context.connection.Execute(kSetNote, {command + " by " + context.os_user});
}

void ListTrail(AdminContext& context, const std::string& name, int year, int month) {
  // A user of 0 and an empty `from` tell the query to keep every account and every month; each is
  // passed twice to fill its paired placeholders.
  std::int64_t user = 0;
  if (!name.empty()) {
    const auto users = context.connection.Select(kSelectUserId, {name});
    if (users.empty()) throw Refusal("there is no account named \"" + EscapedText(name) + "\"");
    user = std::stoll(users.front().TextOrEmpty("iduser"));
  }
  std::string from, until;
  if (year != 0) {
    // The query keeps rows whose time is at least `from` and below `until`; that time is the
    // period's start or, if there is none, the time of the change.
    from = IsoDateTime(MonthStart({year, month}));
    until = IsoDateTime(MonthEnd({year, month}));
  }
  std::vector<std::vector<std::string>> table = {{"WHEN", "ACCOUNT", "ROW", "CHANGE", "BY", "NOTE"}};
  for (const Row& row :
       context.connection.Select(kSelectTrail, {user, user, from, from, until})) {
    // The LEFT JOIN leaves Name NULL when no account row matches, and the stored id is shown in
    // its place.
    const auto stored_name = row.Text("Name");
    table.push_back({IsoMinuteOr(row.Time("changedAt"), "-"),
                     stored_name ? EscapedText(*stored_name)
                                 : "(no account " + row.TextOrEmpty("iduser") + ")",
                     row.TextOrEmpty("tableName") + " " + row.TextOrEmpty("rowId"), ChangeOf(row),
                     EscapedText(row.TextOrEmpty("dbUser")),
                     EscapedText(row.Text("note").value_or("(plain SQL)"))});
  }
  // If the table still holds only its header row, the query returned nothing.
  if (table.size() == 1) {
    context.out << "No corrections recorded.\n";
    return;
  }
  context.out << TextTable(table);
}

}  // namespace stempeluhr::admin
