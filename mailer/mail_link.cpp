/*
 * Builds the URL a mailed link carries and the name the log gives it, each by a switch over the
 * three routes.
 */
#include "mail_link.h"

namespace stempeluhr {
namespace {

std::string_view RouteName(LinkRoute route) {
  switch (route) {
    case LinkRoute::kApprove:
      return "approve";
    case LinkRoute::kReset:
      return "reset";
    case LinkRoute::kConfirm:
      return "confirm";
  }
  // Reached only for a value outside the listed enumerators; the link then ends in "/?ID=".
  return "";
}

}  // namespace

std::string MailLink(std::string_view public_url, LinkRoute route, std::string_view signed_id) {
  std::string link(public_url);
  // An empty public_url becomes "/", so the link is then only a path: "/approve?ID=...".
  if (link.empty() || link.back() != '/') link += '/';
  link += RouteName(route);
  link += "?ID=";
  link += signed_id;
  return link;
}

std::string_view LinkLogName(LinkRoute route) {
  switch (route) {
    case LinkRoute::kApprove:
      return "activation link";
    case LinkRoute::kReset:
      return "reset link";
    case LinkRoute::kConfirm:
      return "confirmation link";
  }
  return "link";
}

}  // namespace stempeluhr
