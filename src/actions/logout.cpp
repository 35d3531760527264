#include "actions/logout.h"

#include <climits>

#include "actions/visit.h"
#include "store/database.h"
#include "store/statements.h"

namespace stempeluhr {

Answer LogOut(const RequestContext& context) {
  const Visit visit = ReadVisit(context, INT32_MAX, {IdentifierPurpose::kClock, IdentifierPurpose::kView});
  // Only a signed identifier can end a visit; any other answer would let a
  // stranger log people out. Its age and whether it is spent do not matter.
  if (visit.stamp && (visit.stamp->purpose == IdentifierPurpose::kClock ||
                      visit.stamp->purpose == IdentifierPurpose::kView)) {
    context.database.KeptConnection().Execute(kLogOut, {UserNumber(visit)});
  }
  return context.Page("logout.html", {});
}

}  // namespace stempeluhr
