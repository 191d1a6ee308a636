#pragma once
// Who turns the window's loop. On the desktop the game does, in a plain loop. In a browser the page
// does: a page whose script never returns shows nothing and hears no input, so each turn runs on one
// of the browser's animation frames and the loop's caller has returned long before the end. This is
// the one place that knows; the front end's loop is written as single turns.

#include <functional>
#include <optional>

namespace pq::app {

enum class Turn {
  Again,  // go on at the next frame
  Over,   // the run is over: finish it
};

// Calls `turn` until it says Over, then `finish`, whose value is the run's exit status. On the
// desktop that happens here and the status is returned. In a browser this returns nothing at once,
// the turns follow on the page's frames, and the status `finish` gives ends the program (the page
// hears it through Module.onExit, and knows from Module.pqTurning that main's return is not the
// end): everything the turns use must outlive this call.
std::optional<int> RunTurns(std::function<Turn()> turn, std::function<int()> finish);

// True when RunTurns returns only once the run is over (the desktop); false in a browser, where
// the page also sets the pace (its frames come at the display's rate).
bool TurnsBlock();

}  // namespace pq::app
