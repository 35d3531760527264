// The links the mails carry: the web program's address as users reach it
// (public_url), the route that opens the link and the signed identifier.
#pragma once

#include <string>
#include <string_view>

namespace stempeluhr {

// The web program's routes that a mailed link opens.
enum class LinkRoute {
  kApprove,  // activation of a new account
  kReset,    // a new password after "Passwort vergessen"
  kConfirm,  // confirmation of a changed mail address
};

// public_url (a "/" added when it has none), the route, "?ID=" and the
// signed identifier: ".../reset?ID=1200...".
std::string MailLink(std::string_view public_url, LinkRoute route, std::string_view signed_id);

// What the link is called in the mailer's log ("activation link", ...).
std::string_view LinkLogName(LinkRoute route);

}  // namespace stempeluhr
