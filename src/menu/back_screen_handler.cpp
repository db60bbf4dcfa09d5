/*
 * Moves the player one screen back by switching scene objects on and off. The level action leaves
 * the grids for the showroom, and the vehicle action leaves the showroom for the menu.
 */
#include "menu/back_screen_handler.h"

#include "menu/front_end.h"

using namespace ql;

QL_REGISTER_COMPONENT(BackScreenHandler) {
  t.Field("levelselection", &BackScreenHandler::levelselection);
  t.Field("levels", &BackScreenHandler::levels);
  t.Field("bikeselection", &BackScreenHandler::bikeselection);
  t.Field("vehcalselection", &BackScreenHandler::vehcalselection);
  t.Field("menuscreen", &BackScreenHandler::menuscreen);
  t.Field("buttonSound", &BackScreenHandler::buttonSound);

  t.Method("level_backButtonPressed", &BackScreenHandler::level_backButtonPressed);
  t.Method("vehicle_backButtonPressed", &BackScreenHandler::vehicle_backButtonPressed);
}

void BackScreenHandler::Awake() {
  // Checks the screens that the back actions bring up; levelselection, levels and the button sound
  // are not part of this check.
  frontend::CheckRequired(*this, {{"vehcalselection", vehcalselection.live()},
                                  {"bikeselection", bikeselection.live()},
                                  {"menuscreen", menuscreen.live()}});
}

// Back from a level grid to the showroom. Clearing the flag here means a grid left by hand
// never reopens by itself, whichever way the player came in.
void BackScreenHandler::level_backButtonPressed() {
  frontend::Click(buttonSound);
  frontend::SetShown(vehcalselection, true);
  frontend::SetShown(menuscreen, false);
  frontend::SetShown(levelselection, false);
  frontend::SetShown(bikeselection, true);
  // Hides the whole list, so the action need not know which grid was open.
  frontend::SetShownAll(levels, false);
  frontend::ShowInterstitial();
  frontend::SetLevelValue(0);
}

void BackScreenHandler::vehicle_backButtonPressed() {
  frontend::Click(buttonSound);
  frontend::SetShown(menuscreen, true);
  // Only the menu and bikeselection change here; vehcalselection keeps its state, unlike in the
  // level action.
  frontend::SetShown(bikeselection, false);
}
