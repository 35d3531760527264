// The German wording of the two mails the mailer sends: the activation mail
// with its link, and the hours list with its CSV attachment. Pure; names from
// the database have their control characters replaced before they are used.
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

// `period_title` as ReportPeriod gives it; `now` is the moment the list shows.
MailText HoursMail(std::string_view name, std::string_view period_title, const DateTime& now,
                   const HoursList& list);

// Control characters (line breaks included) become blanks: a stored name may
// hold anything, the text of a mail and a log line must not be broken by it.
std::string PrintableText(std::string_view text);

}  // namespace stempeluhr
