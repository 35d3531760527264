// The clock at the door: a shared device (a tablet at the entrance) that
// the office registered (`stempeluhr-admin terminal add`) books the clock
// events of whoever holds his badge to the reader or types his PIN. The
// terminal's address carries its secret ("T"); a person's identifier is
// never in its address or page, and nothing of a person stays on the screen
// longer than the answer's 5 seconds.
//
// A scan books Kommen or Gehen as the clock button does (the same unit of
// work, retries and checks); a second scan within 60 seconds books nothing
// ("bereits gebucht"). Someone clocked in since before today is not booked
// a worked night: the terminal asks when he left ("Gehen nachtragen", for
// the office's decision, as on the web page) and then books Kommen, with a
// one-time step token of 60 seconds bound to the terminal. Unknown badges
// and PINs are counted per terminal: after 10 within 5 minutes it pauses a
// minute.
#pragma once

#include "actions/request_context.h"

namespace stempeluhr {

// GET "terminal?T=": the idle screen.
Answer ShowTerminal(const RequestContext& context);

// POST "terminal": T and `badge` or `pin`; or T, `token`, `Gehen` (HH:MM)
// and `Tag` ("start" or "heute") for the forgotten "Gehen".
Answer TerminalScan(const RequestContext& context);

}  // namespace stempeluhr
