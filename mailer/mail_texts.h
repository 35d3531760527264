// The German wording of the mails the mailer sends: the activation mail, the
// password reset mail and the confirmation of a new address, each with its
// link; the notice of an address change to the old address; and the hours
// list with its CSV attachment. Pure; names from the database have their
// control characters replaced before they are used.
#pragma once

#include <string>
#include <string_view>

#include "hours/hours_list.h"
#include "store/connection.h"

namespace stempeluhr {

struct MailText {
  std::string subject;
  std::string text;  // lines end in "\n"
};

inline constexpr char kHoursListFileName[] = "stundenliste.csv";

MailText RegistrationMail(std::string_view name, std::string_view link);

// The link sets a new password; valid 60 minutes and once.
MailText PasswordResetMail(std::string_view name, std::string_view link);

// To the new address: the link confirms it; valid 24 hours.
MailText MailConfirmationMail(std::string_view name, std::string_view link);

// To the old address: a change was asked for and takes effect only through
// the link mailed to the new one. `new_domain` names where the new address
// lies ("example.org"; empty: not named); the address itself is not told to
// whoever reads the old mailbox.
MailText MailChangeNotice(std::string_view name, std::string_view new_domain);

// `period_title` as ReportPeriod gives it; `now` is the moment the list shows.
MailText HoursMail(std::string_view name, std::string_view period_title, const DateTime& now,
                   const HoursList& list);

// Control characters (line breaks included) become blanks: a stored name may
// hold anything, the text of a mail and a log line must not be broken by it.
std::string PrintableText(std::string_view text);

}  // namespace stempeluhr
